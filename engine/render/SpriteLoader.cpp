/*
 * Turns encoded bytes into RGBA pictures and whole-picture sprites. DecodeImage refuses empty
 * input, sends PNG data to its own decoder and checks the size a JPEG announces before SDL_image
 * sees it. Failures travel as a null result with an error text; the overload without that
 * parameter logs the text, and the sprite loaders build on it.
 */
#include "engine/render/SpriteLoader.h"

#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/render/ImageDecoders.h"
#include "engine/render/SdlHandles.h"

namespace engine {

namespace {

// Most significant byte first: 0x01 0x90 reads as 400. The caller keeps at + width within the
// bytes. The cast stops a char above 0x7F from spreading its sign into the higher bits.
std::uint32_t BigEndian(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// The width and height a JPEG header announces, read before anything is decoded; none for other
// formats or a header that cannot be read. (The PNG decoder checks its own header.)
std::optional<std::pair<std::uint32_t, std::uint32_t>> AnnouncedSize(std::string_view bytes) {
  if (bytes.size() >= 4 && static_cast<std::uint8_t>(bytes[0]) == 0xFF &&
      static_cast<std::uint8_t>(bytes[1]) == 0xD8) {
    std::size_t at = 2;
    // The furthest read below is at + 8, the last byte of the width, so this bound covers the
    // whole loop body.
    while (at + 9 < bytes.size() && static_cast<std::uint8_t>(bytes[at]) == 0xFF) {
      const std::uint8_t marker = static_cast<std::uint8_t>(bytes[at + 1]);
      const std::uint32_t length = BigEndian(bytes, at + 2, 2);
      const bool startOfFrame =
          marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      // A frame header stores the height (offset 5) before the width (offset 7); the pair is
      // returned width first.
      if (startOfFrame) return std::pair{BigEndian(bytes, at + 7, 2), BigEndian(bytes, at + 5, 2)};
      // The length counts its own two bytes but not the two marker bytes, so a segment of length
      // 16 advances by 18. A smaller value than 2 is malformed.
      if (length < 2) return std::nullopt;
      at += 2 + length;
    }
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<const SpriteImage> DecodeImageWithSdl(std::string_view bytes, const std::string& name,
                                                      std::string& error) {
  static SdlMediaLibraries media;  // SDL_image stays ready for the whole run
  // The stream reads the caller's bytes in place. The 1 passed to IMG_Load_RW makes it close the
  // stream, even when decoding fails.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SurfacePtr decoded(rw != nullptr ? IMG_Load_RW(rw, 1) : nullptr);
  if (!decoded) {
    error = "[Render] ERROR: No se ha podido decodificar la imagen " + name + ": " + IMG_GetError();
    return nullptr;
  }
  // RGBA byte order in memory whatever the machine's endianness.
  SurfacePtr rgba(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0));
  if (!rgba) {
    error = "[Render] ERROR: No se ha podido convertir la imagen " + name + ": " + SDL_GetError();
    return nullptr;
  }
  auto image = std::make_shared<SpriteImage>();
  image->width = rgba->w;
  image->height = rgba->h;
  image->rgba.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
  const auto* src = static_cast<const std::uint8_t*>(rgba->pixels);
  const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
  // SDL may pad each row up to pitch bytes, while SpriteImage is tightly packed, so one copy of
  // the whole block could shear the picture.
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(image->rgba.data() + static_cast<std::size_t>(y) * row,
                src + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->pitch), row);
  }
  return image;
}

std::shared_ptr<const SpriteImage> DecodeImage(std::string_view bytes, const std::string& name,
                                               std::string& error) {
  if (bytes.empty()) {
    error = "[Render] ERROR: Imagen vacia: " + name;
    return nullptr;
  }
  if (HasPngSignature(bytes)) return DecodePngImage(bytes, name, error);
  // A damaged or hostile header must not make the decoder reserve gigabytes.
  if (const auto size = AnnouncedSize(bytes);
      size && (size->first == 0 || size->second == 0 || size->first > kMaxImageSide ||
               size->second > kMaxImageSide)) {
    error = "[Render] ERROR: Imagen demasiado grande (" + std::to_string(size->first) + "x" +
            std::to_string(size->second) + "): " + name;
    return nullptr;
  }
  // Also reached when no size could be read from the header; SDL_image then decides.
  return DecodeImageWithSdl(bytes, name, error);
}

std::shared_ptr<const SpriteImage> DecodeImage(std::string_view bytes, const std::string& name) {
  std::string error;
  std::shared_ptr<const SpriteImage> image = DecodeImage(bytes, name, error);
  if (!image) Log::Error(error);
  return image;
}

void EndDecodingThread() { SDL_TLSCleanup(); }

SpriteHandle LoadSpriteFromMemory(std::string_view bytes, std::string name, SpriteBorder border,
                                  float pixelsPerUnit) {
  std::shared_ptr<const SpriteImage> image = DecodeImage(bytes, name);
  if (!image) return nullptr;
  // FromImage creates a non-const Sprite and nobody else holds it yet, so it can still be changed
  // here.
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
