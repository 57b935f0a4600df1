#include <libdeflate.h>
#include <spng.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// One per decoding thread, kept between pictures.
libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

bool ChunkCrcMatches(std::string_view bytes, std::size_t at, std::uint32_t length) {
  return libdeflate_crc32(0, bytes.data() + at + 4, std::size_t{length} + 4) ==
         BigEndian32(bytes, at + 8 + length);
}

// The predictor closest to a + b - c: left, above, or above-left, in that order on ties.
std::uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const int ab = pa <= pb ? a : b;
  const int abDistance = pa <= pb ? pa : pb;
  return static_cast<std::uint8_t>(abDistance <= pc ? ab : c);
}

// Bytewise sums of eight bytes at once, each byte wrapping on its own.
std::uint64_t AddBytes(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  return ((a & kLow) + (b & kLow)) ^ ((a ^ b) & kHigh);
}

// Undoes one row's filter in place; `previous` is the row above, already unfiltered (zeros for the first).
// False for an unknown filter.
bool Unfilter(std::uint8_t filter, std::uint8_t* __restrict row, const std::uint8_t* __restrict previous,
              std::size_t length, std::size_t pixelBytes) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      if (pixelBytes == 4) {
        std::uint64_t left = 0;
        for (std::size_t i = 0; i + 4 <= length; i += 4) {
          std::uint32_t pixel = 0;
          std::memcpy(&pixel, row + i, 4);
          left = AddBytes(pixel, left);
          pixel = static_cast<std::uint32_t>(left);
          std::memcpy(row + i, &pixel, 4);
        }
        return true;
      }
      for (std::size_t i = pixelBytes; i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - pixelBytes]);
      return true;
    case 2: {
      // Most rows of flat art: eight bytes a step.
      std::size_t i = 0;
      for (; i + 8 <= length; i += 8) {
        std::uint64_t here = 0, above = 0;
        std::memcpy(&here, row + i, 8);
        std::memcpy(&above, previous + i, 8);
        here = AddBytes(here, above);
        std::memcpy(row + i, &here, 8);
      }
      for (; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + previous[i]);
      return true;
    }
    case 3:
      for (std::size_t i = 0; i < pixelBytes; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + (previous[i] >> 1));
      for (std::size_t i = pixelBytes; i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - pixelBytes] + previous[i]) >> 1));
      return true;
    case 4:
      for (std::size_t i = 0; i < pixelBytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + previous[i]);
      for (std::size_t i = pixelBytes; i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] +
                                           Paeth(row[i - pixelBytes], previous[i], previous[i - pixelBytes]));
      return true;
    default:
      return false;
  }
}

// The pictures the content pipeline writes (8-bit RGB or RGBA, not interlaced, no tRNS) skip libspng's
// stream: libdeflate inflates the whole image data at once, several times faster than zlib does for
// flat art, and the rows are unfiltered here. False, with `image` untouched, for anything unexpected in the
// file (a bad CRC, a cut chunk, a stream that does not give exactly the picture's rows): libspng then
// decodes it, or gives the error. Chunks after the image data are not read.
bool DecodeCommonPng(std::string_view bytes, const spng_ihdr& header, SpriteImage& image) {
  std::string joined;
  std::string_view data;
  int idatChunks = 0;
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const std::uint32_t length = BigEndian32(bytes, at);
    if (length > bytes.size() - at - 12) return false;
    const std::string_view type = bytes.substr(at + 4, 4);
    const bool critical = (type[0] & 0x20) == 0;
    if (type == "IDAT") {
      if (!ChunkCrcMatches(bytes, at, length)) return false;
      const std::string_view body = bytes.substr(at + 8, length);
      if (++idatChunks == 1) {
        data = body;
      } else {
        if (idatChunks == 2) joined.assign(data);
        joined.append(body);
        data = joined;
      }
    } else if (idatChunks > 0) {
      break;
    } else if (type == "tRNS" || (critical && type != "PLTE" && (type != "IHDR" || at != 8))) {
      return false;
    } else if (critical && !ChunkCrcMatches(bytes, at, length)) {
      return false;
    }
    at += 12 + std::size_t{length};
  }
  // The zlib header: deflate, a window PNG allows, no preset dictionary. The checksum at the end is not read.
  if (data.size() < 2) return false;
  const auto method = static_cast<std::uint8_t>(data[0]);
  const auto flags = static_cast<std::uint8_t>(data[1]);
  if ((method & 0x0F) != 8 || (method >> 4) > 7 || ((method << 8) | flags) % 31 != 0 || (flags & 0x20) != 0)
    return false;

  const std::size_t pixelBytes = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4 : 3;
  const std::size_t rowBytes = std::size_t{header.width} * pixelBytes;
  const std::size_t stride = rowBytes + 1;
  const std::size_t rawBytes = stride * header.height;
  libdeflate_decompressor* decompressor = ThreadDecompressor();
  if (decompressor == nullptr) return false;
  auto raw = std::make_unique_for_overwrite<std::uint8_t[]>(rawBytes);
  if (libdeflate_deflate_decompress(decompressor, data.data() + 2, data.size() - 2, raw.get(), rawBytes,
                                    nullptr) != LIBDEFLATE_SUCCESS)
    return false;
  const std::vector<std::uint8_t> zeros(rowBytes, 0);
  const std::uint8_t* previous = zeros.data();
  for (std::size_t y = 0; y < header.height; ++y) {
    std::uint8_t* row = raw.get() + y * stride;
    if (!Unfilter(row[0], row + 1, previous, rowBytes, pixelBytes)) return false;
    previous = row + 1;
  }

  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  image.rgba.resize(std::size_t{header.width} * header.height * 4);
  std::uint8_t* out = image.rgba.data();
  for (std::size_t y = 0; y < header.height; ++y) {
    const std::uint8_t* row = raw.get() + y * stride + 1;
    if (pixelBytes == 4) {
      std::memcpy(out, row, rowBytes);
      out += rowBytes;
    } else {
      for (std::size_t x = 0; x < header.width; ++x, row += 3, out += 4) {
        out[0] = row[0];
        out[1] = row[1];
        out[2] = row[2];
        out[3] = 255;
      }
    }
  }
  return true;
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
  if (header.bit_depth == 8 && header.interlace_method == SPNG_INTERLACE_NONE &&
      (header.color_type == SPNG_COLOR_TYPE_TRUECOLOR ||
       header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA)) {
    auto image = std::make_shared<SpriteImage>();
    if (DecodeCommonPng(bytes, header, *image)) return image;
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
