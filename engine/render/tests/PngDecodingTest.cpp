// The PNG decoder against SDL_image, the decoder it replaced: the same RGBA bytes for every kind of PNG
// (palette, grey, 16-bit, transparency chunks, interlacing) and for every picture of the built catalogue,
// and a clear error with no large allocation for damaged or hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/render/ImageDecoders.h"
#include "engine/render/SpriteLoader.h"

namespace {

// The CRC that PNG chunks carry, in its reflected form: the table is built once, the register
// starts with all bits set, and the result is inverted at the end.
std::uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (char b : bytes) c = table[(c ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// PNG stores its numbers with the highest byte first: 13 becomes 00 00 00 0D.
std::string Be32(std::uint32_t value) {
  std::string out;
  for (int i = 3; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// The length counts the data alone, while the CRC covers type and data. A chunk without data is
// therefore 4 + 4 + 4 = 12 bytes long, a size the tests below use to find their way from the end
// of a file.
std::string Chunk(const std::string& type, const std::string& data) {
  return Be32(static_cast<std::uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string ZlibStored(const std::string& raw) {
  std::string out("\x78\x01", 2);
  std::size_t at = 0;
  // The body runs at least once, so even empty input gets the final block a deflate stream must
  // have.
  do {
    // A stored block holds its length in 16 bits. 65536 bytes therefore become two blocks, of
    // 65535 bytes and of 1.
    const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + length == raw.size();
    // The lowest bit marks the last block and the two bits above it, both 0, mean stored. Block
    // lengths follow low byte first, then inverted, unlike the big-endian numbers of PNG itself.
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(~length & 0xFF);
    out += static_cast<char>((~length >> 8) & 0xFF);
    out.append(raw, at, length);
    at += length;
  } while (at < raw.size());
  // The Adler-32 checksum of the uncompressed bytes, which ends a zlib stream: a starts at 1, both
  // sums stay below 65521, and b goes into the high half.
  std::uint32_t a = 1, b = 0;
  for (char c : raw) {
    a = (a + static_cast<std::uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  return out + Be32((b << 16) | a);
}

// What a test picture is made of. Samples are given per channel at the picture's bit depth.
struct PngSpec {
  std::uint32_t width = 4;
  std::uint32_t height = 3;
  int depth = 8;
  int colourType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  bool interlaced = false;
  std::string beforeImage;  // chunks between IHDR and IDAT (PLTE, tRNS, gAMA...)
  int idatChunks = 1;       // the compressed data split into this many IDAT chunks
};

// Samples per pixel as stored in the file, so a palette picture has one, its index, and not the
// three of its colour.
int Channels(int colourType) {
  switch (colourType) {
    case 0:
    case 3:
      return 1;
    case 4:
      return 2;
    case 2:
      return 3;
    default:
      return 4;
  }
}

// Varied samples that cover the whole range of the bit depth, alpha included.
std::uint32_t Sample(const PngSpec& spec, std::uint32_t x, std::uint32_t y, int channel) {
  const std::uint32_t base = x * 37 + y * 91 + static_cast<std::uint32_t>(channel) * 53 + x * y * 7;
  // The remainder keeps a sample within its depth: at (1, 1), channel 0, the base is 37 + 91 + 7 =
  // 135, which stays 135 at 8 bits and becomes 7 at 4 bits. AppendScanlines relies on this when it
  // packs samples into bytes.
  return spec.depth == 16 ? (base * 40503u) & 0xFFFF : base % (1u << spec.depth);
}

// Chooses whichever of left, above and upper left is nearest to a + b - c. With 10, 20 and 12 the
// estimate is 18 and the distances are 8, 2 and 6, so 20 is taken. Ties go to a, then to b; a
// decoder breaks them in the same order, so changing it would garble rows.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// The scanlines of the whole picture or of one Adam7 pass, row y filtered with filter y % 5 so every
// filter is used.
void AppendScanlines(const PngSpec& spec, std::uint32_t x0, std::uint32_t y0, std::uint32_t dx,
                     std::uint32_t dy, std::string& raw) {
  const int channels = Channels(spec.colourType);
  // A pass that starts outside the picture adds nothing, not even a filter byte. An interlaced 1x1
  // picture thus has data from its first pass only.
  if (x0 >= spec.width || y0 >= spec.height) return;
  // Filters look back a whole pixel, but at least one byte: 16-bit RGB gives 6, while 1-bit grey
  // would give 0 and is raised to 1.
  const std::size_t pixelBytes = static_cast<std::size_t>(std::max(1, channels * spec.depth / 8));
  std::string previous;
  for (std::uint32_t y = y0; y < spec.height; y += dy) {
    std::string row;
    std::uint32_t bits = 0;
    int used = 0;
    for (std::uint32_t x = x0; x < spec.width; x += dx) {
      for (int c = 0; c < channels; ++c) {
        const std::uint32_t sample = Sample(spec, x, y, c);
        if (spec.depth == 16) {
          row += static_cast<char>(sample >> 8);
          row += static_cast<char>(sample & 0xFF);
        } else if (spec.depth == 8) {
          row += static_cast<char>(sample);
        } else {
          // Small samples fill a byte from its high end. Depths 1, 2 and 4 divide 8, so the count
          // lands exactly on 8 and no sample is split between bytes.
          bits = (bits << spec.depth) | sample;
          used += spec.depth;
          if (used == 8) {
            row += static_cast<char>(bits);
            bits = 0;
            used = 0;
          }
        }
      }
    }
    // An unfinished last byte is padded with zero bits on the right: 17 samples of 1 bit take
    // three bytes, the last one shifted left by 7. Each row starts on a new byte.
    if (used > 0) row += static_cast<char>(bits << (8 - used));
    // The first row has zeros above it. As this variable is local to the call, each interlace pass
    // starts afresh, as the format requires.
    if (previous.empty()) previous.assign(row.size(), '\0');
    // y is the row in the whole picture, not in the pass: a pass over rows 0, 8 and 16 uses
    // filters 0, 3 and 1.
    const int filter = static_cast<int>(y % 5);
    raw += static_cast<char>(filter);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const int x = static_cast<std::uint8_t>(row[i]);
      const int a = i >= pixelBytes ? static_cast<std::uint8_t>(row[i - pixelBytes]) : 0;
      const int b = static_cast<std::uint8_t>(previous[i]);
      const int c = i >= pixelBytes ? static_cast<std::uint8_t>(previous[i - pixelBytes]) : 0;
      const int predicted = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? Paeth(a, b, c)
                                          : 0;
      raw += static_cast<char>((x - predicted) & 0xFF);
    }
    // Keeps the unfiltered bytes, because predictions are made from the values a decoder has
    // already restored.
    previous = row;
  }
}

std::string RawImageData(const PngSpec& spec) {
  std::string raw;
  if (!spec.interlaced) {
    AppendScanlines(spec, 0, 0, 1, 1, raw);
    return raw;
  }
  // The Adam7 passes in file order, each as first column, first row, column step and row step.
  // Together they visit every pixel once.
  constexpr std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  for (const auto& p : passes) AppendScanlines(spec, p[0], p[1], p[2], p[3], raw);
  return raw;
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// The two zero bytes are the compression and filter methods. The data is 13 bytes and the chunk
// 25, so with the 8-byte signature the next chunk starts at offset 33, where the damaged files
// below are joined.
std::string Ihdr(const PngSpec& spec) {
  return Chunk("IHDR", Be32(spec.width) + Be32(spec.height) + static_cast<char>(spec.depth) +
                           static_cast<char>(spec.colourType) + std::string(2, '\0') +
                           static_cast<char>(spec.interlaced ? 1 : 0));
}

std::string WritePng(const PngSpec& spec) {
  const std::string data = ZlibStored(RawImageData(spec));
  std::string idat;
  // Adding 1 keeps the pieces within the number asked for, and the step above zero: 100 bytes in 3
  // chunks give a part of 34, hence 34, 34 and 32. The cuts ignore block borders, so a decoder
  // must join the chunks before inflating.
  const std::size_t part = data.size() / static_cast<std::size_t>(spec.idatChunks) + 1;
  for (std::size_t at = 0; at < data.size(); at += part) idat += Chunk("IDAT", data.substr(at, part));
  return kSignature + Ihdr(spec) + spec.beforeImage + idat + Chunk("IEND", "");
}

std::string Palette(int entries) {
  std::string data;
  for (int i = 0; i < entries; ++i) {
    // Red climbs from 0 to 255 over the palette; the max avoids a division by zero for a single
    // entry. Green and blue simply wrap to their low byte.
    data += static_cast<char>(i * 255 / std::max(entries - 1, 1));
    data += static_cast<char>(255 - i * 7);
    data += static_cast<char>(i * 13);
  }
  return Chunk("PLTE", data);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Decodes the bytes both ways and compares sizes, then pixels. A failed ASSERT leaves only this
// helper, so a caller's loop goes on with its next picture.
void ExpectSameAsSdl(const std::string& bytes, const std::string& name) {
  std::string error;
  const auto ours = engine::DecodeImage(bytes, name, error);
  ASSERT_NE(ours, nullptr) << error;
  const auto reference = engine::DecodeImageWithSdl(bytes, name, error);
  ASSERT_NE(reference, nullptr) << error;
  ASSERT_EQ(ours->width, reference->width);
  ASSERT_EQ(ours->height, reference->height);
  ASSERT_EQ(ours->rgba.size(), static_cast<std::size_t>(ours->width) * ours->height * 4);
  std::size_t firstDifference = 0;
  while (firstDifference < ours->rgba.size() &&
         ours->rgba[firstDifference] == reference->rgba[firstDifference])
    ++firstDifference;
  // The message is built only when the check fails, and the index is then below the size, so
  // nothing past the end of our pixels is read for it.
  EXPECT_EQ(firstDifference, ours->rgba.size())
      << "pixel " << firstDifference / 4 << " channel " << firstDifference % 4 << ": "
      << int{ours->rgba[firstDifference]} << " against SDL_image's " << int{reference->rgba[firstDifference]};
}

TEST(PngDecoding, EveryKindOfPngGivesSdlImagesPixels) {
  struct Case {
    const char* name;
    PngSpec spec;
  };
  // One alpha per palette entry, from index 0 on: here index 2 is clear. Entries beyond the end of
  // the list are opaque, so four values are enough for a palette of any size.
  const std::string oneClearIndex = Chunk("tRNS", Bytes({255, 255, 0, 255}));
  const std::string translucent = Chunk("tRNS", Bytes({0, 128, 255, 7}));
  // The specs follow the field order of PngSpec: width, height, depth, colour type, interlacing,
  // extra chunks, IDAT count. Widths such as 17 at 1 bit or 9 at 2 bits leave the last byte of a
  // row partly filled. The text chunk passes its length, 22, because it holds a zero byte that
  // would otherwise end the string.
  const std::vector<Case> cases = {
      {"rgba 8", {}},
      {"rgb 8", {5, 4, 8, 2}},
      {"rgba 8 in three IDAT chunks", {21, 17, 8, 6, false, "", 3}},
      {"rgb 8 in two IDAT chunks", {21, 17, 8, 2, false, "", 2}},
      {"rgba 16", {3, 5, 16, 6}},
      {"rgb 16", {3, 5, 16, 2}},
      {"palette 8", {6, 5, 8, 3, false, Palette(256)}},
      // Damaged: indices past the palette's end.
      {"palette 8 short palette", {6, 5, 8, 3, false, Palette(200)}},
      {"palette 8 short palette one clear index", {6, 5, 8, 3, false, Palette(200) + oneClearIndex}},
      {"palette 8 short palette translucent entries", {6, 5, 8, 3, false, Palette(200) + translucent}},
      {"palette 1", {17, 3, 1, 3, false, Palette(2)}},
      {"palette 2 one clear index", {9, 4, 2, 3, false, Palette(4) + oneClearIndex}},
      {"palette 4 short palette", {9, 4, 4, 3, false, Palette(5)}},
      {"palette 4 translucent entries", {7, 7, 4, 3, false, Palette(16) + translucent}},
      {"palette 8 all opaque tRNS", {5, 5, 8, 3, false, Palette(256) + Chunk("tRNS", Bytes({255, 255}))}},
      {"grey 1", {19, 2, 1, 0}},
      {"grey 2", {11, 3, 2, 0}},
      {"grey 4", {9, 3, 4, 0}},
      {"grey 8", {6, 6, 8, 0}},
      {"grey 16", {6, 2, 16, 0}},
      {"grey+alpha 8", {5, 3, 8, 4}},
      {"grey+alpha 16", {5, 3, 16, 4}},
      {"rgb 8 tRNS", {8, 8, 8, 2, false, Chunk("tRNS", Bytes({0, 0, 0, 37, 0, 128}))}},
      {"rgb 16 tRNS", {8, 8, 16, 2, false, Chunk("tRNS", Bytes({0, 0, 0, 37, 0, 128}))}},
      {"interlaced rgba 8", {13, 11, 8, 6, true}},
      {"interlaced palette 2", {10, 9, 2, 3, true, Palette(4) + oneClearIndex}},
      {"interlaced grey 16", {9, 10, 16, 0, true}},
      {"interlaced 1x1", {1, 1, 8, 6, true}},
      {"1x1", {1, 1, 8, 6}},
      {"gamma and colour chunks",
       {6, 4, 8, 6, false,
        Chunk("gAMA", Be32(100000)) + Chunk("sRGB", Bytes({0})) +
            Chunk("tEXt", std::string("Comment\0made in a test", 22))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameAsSdl(WritePng(c.spec), c.name);
  }
}

// Grey with a transparent grey level: SDL_image 2.6 read the expanded grey+alpha rows as 16-bit colour
// (wrong colours and alpha), so here the pixels are checked against what the file holds.
TEST(PngDecoding, GreyWithTransparentLevel) {
  for (PngSpec spec : {PngSpec{6, 6, 8, 0}, PngSpec{9, 3, 4, 0}, PngSpec{5, 4, 16, 0}}) {
    SCOPED_TRACE("grey " + std::to_string(spec.depth));
    // The level of pixel (1, 1) is made the transparent one, so at least that pixel must come out
    // clear. The chunk stores it in two bytes at every depth, high byte first.
    const std::uint32_t clearLevel = Sample(spec, 1, 1, 0);
    spec.beforeImage =
        Chunk("tRNS", Bytes({static_cast<int>(clearLevel >> 8), static_cast<int>(clearLevel & 0xFF)}));
    std::string error;
    const auto image = engine::DecodeImage(WritePng(spec), "grey tRNS", error);
    ASSERT_NE(image, nullptr) << error;
    int clear = 0;
    for (std::uint32_t y = 0; y < spec.height; ++y) {
      for (std::uint32_t x = 0; x < spec.width; ++x) {
        const std::uint32_t sample = Sample(spec, x, y, 0);
        // 16-bit levels keep their high byte; smaller ones are stretched to 0-255, so level 7 at 4
        // bits becomes 7 * 255 / 15 = 119.
        const std::uint32_t grey = spec.depth == 16 ? sample >> 8 : sample * 255 / ((1u << spec.depth) - 1);
        const std::uint8_t* pixel = image->rgba.data() + (y * spec.width + x) * 4;
        EXPECT_EQ(pixel[0], grey);
        EXPECT_EQ(pixel[1], grey);
        EXPECT_EQ(pixel[2], grey);
        // Compares the full sample: at 16 bits a level sharing only its high byte with the clear
        // one must stay opaque.
        EXPECT_EQ(pixel[3], sample == clearLevel ? 0 : 255);
        if (sample == clearLevel) ++clear;
      }
    }
    EXPECT_GT(clear, 0);
  }
}

// A file cut after its picture (no IEND) still shows, as it did with SDL_image.
TEST(PngDecoding, FileCutAfterItsPictureStillDecodes) {
  const std::string good = WritePng({40, 30, 8, 6});
  // The IEND chunk has no data, so it is exactly the last 12 bytes.
  ExpectSameAsSdl(good.substr(0, good.size() - 12), "no IEND");
}

// An ancillary chunk with a bad CRC is skipped (the pixels stay), as SDL_image did.
TEST(PngDecoding, AncillaryChunkWithBadCrcIsSkipped) {
  PngSpec spec{6, 4, 8, 2, false, Chunk("tRNS", Bytes({0, 0, 0, 37, 0, 128}))};
  std::string bytes = WritePng(spec);
  const std::size_t trns = bytes.find("tRNS");
  ASSERT_NE(trns, std::string::npos);
  bytes[trns + 4 + 6] ^= 0x01;  // the CRC's last byte
  ExpectSameAsSdl(bytes, "bad tRNS crc");
  const auto image = engine::DecodeImage(bytes, "bad tRNS crc");
  ASSERT_NE(image, nullptr);
  for (std::size_t i = 3; i < image->rgba.size(); i += 4) EXPECT_EQ(image->rgba[i], 255);
}

TEST(PngDecoding, DamagedOrHostileFilesGiveAClearError) {
  const std::string good = WritePng({40, 30, 8, 6});
  const std::size_t idat = good.find("IDAT");
  std::string badIdatCrc = good;
  // The sum comes to good.size() - 16: the last 12 bytes are IEND, and the 4 before them are the
  // CRC of the only IDAT chunk.
  badIdatCrc[idat + 4 + (good.size() - idat - 4 - 12 - 4)] ^= 0x40;  // in the IDAT CRC
  std::string badIdatData = good;
  badIdatData[idat + 200] ^= 0x40;
  PngSpec huge{60000, 60000, 8, 6};
  // One pixel over the largest side, while the 8192 square below stays within it and has to fail
  // for its missing data instead.
  PngSpec tooWide{8193, 1, 8, 6};
  PngSpec largest{8192, 8192, 8, 6};
  const std::string header = kSignature + Ihdr(largest);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // In the bad IHDR case 21 bytes are the length, type and 13 data bytes, so XXXX takes the place
  // of the CRC and the rest of the good file follows from offset 33.
  const std::vector<Case> cases = {
      {"truncated in IDAT", good.substr(0, idat + 400), "No se ha podido decodificar"},
      {"bad IDAT crc", badIdatCrc, "No se ha podido decodificar"},
      {"IDAT bytes changed", badIdatData, "No se ha podido decodificar"},
      {"signature only", kSignature, "No se ha podido decodificar"},
      {"bad IHDR crc", kSignature + Ihdr({4, 4}).substr(0, 21) + "XXXX" + good.substr(33),
       "No se ha podido decodificar"},
      {"60000 square", kSignature + Ihdr(huge) + Chunk("IDAT", std::string(100, 'x')),
       "Imagen demasiado grande (60000x60000)"},
      {"8193 wide", kSignature + Ihdr(tooWide) + Chunk("IDAT", std::string(100, 'x')),
       "Imagen demasiado grande (8193x1)"},
      // Within the size limit, but a few bytes cannot hold 8192x8192 pixels: refused before the 256 MiB
      // pixel buffer is reserved.
      {"8192 square in 100 bytes",
       header + Chunk("IDAT", ZlibStored(std::string(40, '\0'))) + Chunk("IEND", ""),
       "file too short for a 8192x8192 image"},
      {"bad colour type", kSignature + Ihdr({4, 4, 8, 5}) + good.substr(33), "No se ha podido decodificar"},
      {"palette missing", WritePng({4, 4, 8, 3}), "No se ha podido decodificar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case, so an error logged for an earlier file cannot satisfy the
    // checks of this one.
    engine::LogCapture log;
    EXPECT_EQ(engine::DecodeImage(c.bytes, c.name), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.message));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.name));
  }
}

// Every picture of the built catalogue decodes to SDL_image's bytes.
TEST(PngDecoding, CataloguePicturesGiveSdlImagesPixels) {
  const std::filesystem::path media = std::filesystem::path(TAVOL_TEST_CATALOGUE_DIR) / "media";
  // The catalogue is a build product, so its absence skips the test instead of failing it.
  if (!std::filesystem::is_directory(media)) GTEST_SKIP() << "no built catalogue at " << media;
  int pictures = 0;
  for (const auto& file : std::filesystem::recursive_directory_iterator(media)) {
    if (file.path().extension() != ".png") continue;
    SCOPED_TRACE(file.path().string());
    std::string bytes;
    ASSERT_TRUE(engine::ReadWholeFile(file.path(), bytes));
    ExpectSameAsSdl(bytes, file.path().filename().string());
    ++pictures;
  }
  // Without a minimum, a media folder with no pictures would pass having compared nothing.
  EXPECT_GT(pictures, 100);
}

}  // namespace
