#include "engine/render/SpriteLoader.h"

#include <SDL_image.h>

#include <cstring>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/render/SdlHandles.h"

namespace engine {

std::shared_ptr<const SpriteImage> DecodeImage(std::string_view bytes, const std::string& name) {
  static SdlMediaLibraries media;  // SDL_image stays ready for the whole run
  if (bytes.empty()) {
    Log::Error("[Render] ERROR: Imagen vacia: " + name);
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SurfacePtr decoded(rw != nullptr ? IMG_Load_RW(rw, 1) : nullptr);
  if (!decoded) {
    Log::Error("[Render] ERROR: No se ha podido decodificar la imagen " + name + ": " + IMG_GetError());
    return nullptr;
  }
  // RGBA byte order in memory whatever the machine's endianness.
  SurfacePtr rgba(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0));
  if (!rgba) {
    Log::Error("[Render] ERROR: No se ha podido convertir la imagen " + name + ": " + SDL_GetError());
    return nullptr;
  }
  auto image = std::make_shared<SpriteImage>();
  image->width = rgba->w;
  image->height = rgba->h;
  image->rgba.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
  const auto* src = static_cast<const std::uint8_t*>(rgba->pixels);
  const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(image->rgba.data() + static_cast<std::size_t>(y) * row,
                src + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->pitch), row);
  }
  return image;
}

SpriteHandle LoadSpriteFromMemory(std::string_view bytes, std::string name, SpriteBorder border,
                                  float pixelsPerUnit) {
  std::shared_ptr<const SpriteImage> image = DecodeImage(bytes, name);
  if (!image) return nullptr;
  auto sprite = std::const_pointer_cast<Sprite>(Sprite::FromImage(std::move(name), std::move(image), border));
  sprite->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
  return sprite;
}

SpriteHandle LoadSpriteFromFile(const std::filesystem::path& path, SpriteBorder border, float pixelsPerUnit) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    Log::Error("[Render] ERROR: No se ha podido leer la imagen " + path.string());
    return nullptr;
  }
  return LoadSpriteFromMemory(bytes, path.filename().string(), border, pixelsPerUnit);
}

}  // namespace engine
