// PNG pictures, on arbitrary bytes: decoded or refused with an error, never a crash or an overrun; a
// decoded picture holds exactly width x height RGBA pixels within the size limit. The chunk CRCs are put
// right before decoding, so the mutations reach the decoders rather than stop at the checksums.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/render/ImageDecoders.h"
#include "engine/render/SpriteLoader.h"

namespace {

std::uint32_t Crc32(const char* bytes, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= static_cast<std::uint8_t>(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

void FixChunkCrcs(std::string& bytes) {
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    if (length > bytes.size() - at - 12) return;
    const std::uint32_t crc = Crc32(bytes.data() + at + 4, std::size_t{length} + 4);
    for (int i = 0; i < 4; ++i) bytes[at + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
    at += 12 + std::size_t{length};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!engine::HasPngSignature(bytes)) bytes.insert(0, "\x89PNG\r\n\x1a\n", 8);
  FixChunkCrcs(bytes);
  std::string error;
  const auto image = engine::DecodePngImage(bytes, "fuzz", error);
  if (image) {
    if (image->width <= 0 || image->height <= 0 || image->width > static_cast<int>(engine::kMaxImageSide) ||
        image->height > static_cast<int>(engine::kMaxImageSide)) {
      __builtin_trap();
    }
    if (image->rgba.size() !=
        static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4)
      __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
