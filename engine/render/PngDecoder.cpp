#include <spng.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/ImageDecoders.h"
#include "engine/render/SpriteLoader.h"

namespace engine {

namespace {

struct SpngContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextDeleter>;

// Ancillary chunks (texts, colour profiles) are kept in memory whole: a damaged or hostile length must
// not make the decoder reserve much.
constexpr std::size_t kMaxChunkBytes = 4u << 20;
constexpr std::size_t kMaxChunkCacheBytes = 16u << 20;

// Deflate cannot expand data more than 1032 times (a 258-byte match in two bits), so a file announcing
// more filtered scanline bytes than that allows is damaged, whatever the rest of it holds.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Only called once the header has been read, so the bytes are there.
std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

int ChannelsOf(std::uint8_t colourType) {
  switch (colourType) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
    case SPNG_COLOR_TYPE_INDEXED:
      return 1;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return 3;
    default:
      return 4;
  }
}

// The filtered scanline bytes of the picture without interlacing: the least its compressed data unpacks to.
std::uint64_t LeastRawBytes(const spng_ihdr& header) {
  const std::uint64_t rowBits = std::uint64_t{header.width} *
                                static_cast<std::uint64_t>(ChannelsOf(header.color_type)) * header.bit_depth;
  return std::uint64_t{header.height} * (1 + (rowBits + 7) / 8);
}

// A damaged file may hold palette indices past the palette's end. They keep the colours the earlier
// SDL_image decoding gave them: black, transparent unless the file has translucent palette entries
// (then libpng expanded the palette itself and left them opaque).
int PadPalette(spng_ctx* png, int bitDepth) {
  const std::uint32_t indices = 1u << bitDepth;
  spng_plte palette{};
  int result = spng_get_plte(png, &palette);
  if (result != 0 || palette.n_entries >= indices) return result;
  spng_trns transparency{};
  const bool hasTransparency = spng_get_trns(png, &transparency) == 0;
  const std::uint32_t given = hasTransparency ? transparency.n_type3_entries : 0;
  // One fully transparent entry and the rest opaque was kept as a colour key on the palette.
  int clear = 0;
  bool translucent = false;
  for (std::uint32_t i = 0; i < given; ++i) {
    const std::uint8_t alpha = transparency.type3_alpha[i];
    if (alpha == 0) ++clear;
    if ((alpha != 0 && alpha != 255) || clear > 1) translucent = true;
  }
  for (std::uint32_t i = palette.n_entries; i < indices; ++i)
    palette.entries[i] = spng_plte_entry{0, 0, 0, 0};
  const std::uint32_t used = palette.n_entries;
  palette.n_entries = indices;
  result = spng_set_plte(png, &palette);
  if (result != 0 || translucent) return result;
  for (std::uint32_t i = given; i < used; ++i) transparency.type3_alpha[i] = 255;
  for (std::uint32_t i = used; i < indices; ++i) transparency.type3_alpha[i] = 0;
  transparency.n_type3_entries = indices;
  return spng_set_trns(png, &transparency);
}

}  // namespace

bool HasPngSignature(std::string_view bytes) {
  return bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
}

std::shared_ptr<const SpriteImage> DecodePngImage(std::string_view bytes, const std::string& name,
                                                  std::string& error) {
  const std::string failed = "[Render] ERROR: No se ha podido decodificar la imagen " + name + ": ";
  SpngContext context(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
  if (!context) {
    error = failed + "out of memory";
    return nullptr;
  }
  spng_ctx* png = context.get();
  spng_set_crc_action(png, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  spng_set_image_limits(png, kMaxImageSide, kMaxImageSide);
  spng_set_chunk_limits(png, kMaxChunkBytes, kMaxChunkCacheBytes);
  int result = spng_set_png_buffer(png, bytes.data(), bytes.size());
  spng_ihdr header{};
  if (result == 0) result = spng_get_ihdr(png, &header);
  // A damaged or hostile header must not make the decoder reserve gigabytes.
  if (result == SPNG_EWIDTH || result == SPNG_EHEIGHT || result == SPNG_EUSER_WIDTH ||
      result == SPNG_EUSER_HEIGHT) {
    error = "[Render] ERROR: Imagen demasiado grande (" + std::to_string(BigEndian32(bytes, 16)) + "x" +
            std::to_string(BigEndian32(bytes, 20)) + "): " + name;
    return nullptr;
  }
  if (result != 0) {
    error = failed + spng_strerror(result);
    return nullptr;
  }
  if (LeastRawBytes(header) > kMaxDeflateRatio * bytes.size()) {
    error = failed + "file too short for a " + std::to_string(header.width) + "x" +
            std::to_string(header.height) + " image";
    return nullptr;
  }
  if (header.color_type == SPNG_COLOR_TYPE_INDEXED) {
    result = PadPalette(png, header.bit_depth);
    if (result != 0) {
      error = failed + spng_strerror(result);
      return nullptr;
    }
  }
  std::size_t size = 0;
  result = spng_decoded_image_size(png, SPNG_FMT_RGBA8, &size);
  if (result != 0) {
    error = failed + spng_strerror(result);
    return nullptr;
  }
  auto image = std::make_shared<SpriteImage>();
  image->width = static_cast<int>(header.width);
  image->height = static_cast<int>(header.height);
  image->rgba.resize(size);
  // No gamma correction: pictures keep the stored values, as they are drawn everywhere else.
  result = spng_decode_image(png, image->rgba.data(), image->rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  if (result != 0) {
    error = failed + spng_strerror(result);
    return nullptr;
  }
  // The decoder stops once it has the last row, before the CRC of the chunk that held it: read on to
  // check it. Whatever follows the picture is not needed, so a file cut after its picture still shows.
  result = spng_decode_chunks(png);
  if (result == SPNG_ECHUNK_CRC) {
    error = failed + spng_strerror(result);
    return nullptr;
  }
  return image;
}

}  // namespace engine
