#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/render/Sprite.h"

namespace engine {

// The two decoders behind DecodeImage (SpriteLoader.h), which picks one by the bytes' signature. Both
// give RGBA8 rows top to bottom, or null and a log line in `error`; safe to call from several threads.
// Apart from DecodeImage, only tests and benchmarks that hold one against the other call them directly.

// PNG: 8-bit RGB and RGBA pictures without interlacing or tRNS (what the content pipeline writes) are
// inflated whole by libdeflate and unfiltered here; every other kind, and any file the quick path finds
// anything wrong with, goes through libspng, straight into the image's buffer. The zlib checksum is not
// checked (the chunk CRCs already cover every byte of the compressed data); a critical chunk with a bad
// CRC is an error, an ancillary one is skipped. Sizes over kMaxImageSide, and sizes the file is too short
// to hold, are refused before the pixel buffer is allocated.
std::shared_ptr<const SpriteImage> DecodePngImage(std::string_view bytes, const std::string& name,
                                                  std::string& error);

// Any format SDL_image reads, converted to RGBA8.
std::shared_ptr<const SpriteImage> DecodeImageWithSdl(std::string_view bytes, const std::string& name,
                                                      std::string& error);

// True for bytes that start with the PNG signature.
bool HasPngSignature(std::string_view bytes);

}  // namespace engine
