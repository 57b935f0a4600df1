#include <gtest/gtest.h>

#include <string>

#include "engine/render/TextRasterizer.h"

namespace engine {
namespace {

// Decodes one UTF-8 code point; the strings below are well formed.
char32_t Decode(const std::string& s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return s[i++];
  const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  char32_t cp = c & (0x3F >> (n - 1));
  for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return cp;
}

TEST(TextRasterizer, DefaultFontHasEverySpanishLetterAndSign) {
  TextRasterizer text;
  ASSERT_TRUE(text.ready());
  const std::string letters = "áéíóúüñÁÉÍÓÚÜÑ¿¡«»";
  for (std::size_t i = 0; i < letters.size();) {
    const char32_t cp = Decode(letters, i);
    EXPECT_TRUE(text.HasGlyph({}, cp)) << "U+" << std::hex << static_cast<unsigned>(cp);
  }
  const RasterizedText r = text.Rasterize("¿Cuál es el niño? ¡Olé! «Pingüino»", {}, {2000, 100}, 1);
  ASSERT_TRUE(r.surface);
  EXPECT_GT(r.surface->w, 100);
}

TEST(TextRasterizer, WrapsAtTheBoxWidthAndAlignsInsideTheBox) {
  TextRasterizer text;
  TextStyle style;
  style.fontSize = 20;
  style.alignH = TextAlignH::Right;
  style.alignV = TextAlignV::Bottom;
  const RasterizedText r =
      text.Rasterize("una frase bastante larga que no cabe en una linea", style, {150, 300}, 1);
  ASSERT_TRUE(r.surface);
  EXPECT_GE(r.lines.size(), 3u);
  EXPECT_LE(r.placement.width, 150.5f);
  EXPECT_NEAR(r.placement.x + r.placement.width, 150, 0.01);  // flush right
  EXPECT_NEAR(r.placement.y, 0, 0.01);                        // at the bottom

  style.wrap = false;
  const RasterizedText single = text.Rasterize("una frase bastante larga", style, {150, 300}, 1);
  EXPECT_EQ(single.lines.size(), 1u);
  EXPECT_GT(single.placement.width, 150);

  // A word longer than the box is cut between letters, never lost.
  style.wrap = true;
  const RasterizedText cut = text.Rasterize("supercalifragilisticoespialidoso", style, {60, 300}, 1);
  std::string joined;
  for (const auto& line : cut.lines) joined += line;
  EXPECT_EQ(joined, "supercalifragilisticoespialidoso");
  EXPECT_GT(cut.lines.size(), 1u);
}

// A very long word (damaged content) is broken in time proportional to its length: each line measures
// only itself, never the whole rest of the word.
TEST(TextRasterizer, AVeryLongWordIsBrokenLineByLine) {
  TextRasterizer text;
  TextStyle style;
  style.fontSize = 20;
  const std::string word(50000, 'm');
  const Vector2 size = text.Measure(word, style, 600, 1);
  const Vector2 one = text.Measure("m", style, 600, 1);
  EXPECT_LE(size.x, 600.5f);
  EXPECT_GT(size.y, 100 * one.y);  // many lines, none lost
}

TEST(TextRasterizer, BestFitPicksTheLargestSizeThatFits) {
  TextRasterizer text;
  TextStyle style;
  style.bestFit = true;
  style.minSize = 8;
  style.maxSize = 80;
  const RasterizedText small = text.Rasterize("Hola a todos los niños de la clase", style, {200, 60}, 1);
  const RasterizedText large = text.Rasterize("Hola", style, {200, 60}, 1);
  EXPECT_LT(small.usedFontSize, large.usedFontSize);
  EXPECT_LE(small.placement.height, 60.5f);
  EXPECT_LE(large.placement.height, 60.5f);
  EXPECT_GE(small.usedFontSize, 8);
  EXPECT_LE(large.usedFontSize, 80);
}

TEST(TextRasterizer, MissingFontFallsBackToTheDefaultAndBadBytesDoNotCrash) {
  TextRasterizer text;
  TextStyle style;
  style.fontPath = "/nonexistent/font.ttf";
  const RasterizedText r = text.Rasterize("Hola", style, {200, 60}, 1);
  EXPECT_TRUE(r.surface);
  const RasterizedText bad = text.Rasterize(std::string("a\xff\xfe b\xc3"), {}, {200, 60}, 1);
  EXPECT_EQ(bad.lines.size(), 1u);  // laid out as one line, whatever the font makes of the bytes
}

}  // namespace
}  // namespace engine
