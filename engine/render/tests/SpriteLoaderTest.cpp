#include "engine/render/SpriteLoader.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Log.h"

namespace {

std::string Be(std::uint32_t value, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string PngHeader(std::uint32_t width, std::uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + Be(13, 4) + "IHDR" + Be(width, 4) + Be(height, 4) +
         std::string("\x08\x06\x00\x00\x00", 5) + std::string(64, '\0');
}

std::string JpegHeader(std::uint32_t width, std::uint32_t height) {
  // SOI, an APP0 segment, then a baseline start of frame with the size.
  return std::string("\xFF\xD8", 2) + std::string("\xFF\xE0", 2) + Be(16, 2) + std::string(14, 'j') +
         std::string("\xFF\xC0", 2) + Be(17, 2) + std::string("\x08", 1) + Be(height, 2) + Be(width, 2) +
         std::string(64, '\0');
}

// A picture whose header announces a huge size is refused before anything is decoded.
TEST(SpriteLoader, PicturesAnnouncingHugeSizesAreRefusedBeforeDecoding) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  for (const Case& c :
       {Case{"png 60000", PngHeader(60000, 60000)}, Case{"png 8193 wide", PngHeader(8193, 10)},
        Case{"png 0 high", PngHeader(10, 0)}, Case{"jpeg 60000", JpegHeader(60000, 60000)}}) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    EXPECT_EQ(engine::DecodeImage(c.bytes, c.name), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Imagen demasiado grande"));
  }
  // Within the limit the header passes and the decoder judges the (here damaged) rest.
  engine::LogCapture log;
  EXPECT_EQ(engine::DecodeImage(PngHeader(8192, 8192), "png 8192"), nullptr);
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "Imagen demasiado grande"));
}

}  // namespace
