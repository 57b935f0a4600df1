#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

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

  // Unwrapped, a line too long for the box stays one line and is made smaller until it fits.
  style.wrap = false;
  const RasterizedText single = text.Rasterize("una frase bastante larga", style, {150, 300}, 1);
  EXPECT_EQ(single.lines.size(), 1u);
  EXPECT_LE(single.placement.width, 150.5f);
  EXPECT_LT(single.usedFontSize, 20);

  // A word longer than the box even at the readable size is never cut between letters: it keeps that
  // size on one line, cut short with an ellipsis.
  style.wrap = true;
  const RasterizedText cut = text.Rasterize("supercalifragilisticoespialidoso", style, {60, 300}, 1);
  ASSERT_EQ(cut.lines.size(), 1u);
  EXPECT_TRUE(cut.ellipsised);
  EXPECT_EQ(cut.usedFontSize, kMinReadableTextSize);
  EXPECT_EQ(cut.lines[0].rfind("super", 0), 0u) << cut.lines[0];
  EXPECT_EQ(cut.lines[0].substr(cut.lines[0].size() - 3), "\xE2\x80\xA6");
  EXPECT_LE(cut.placement.width, 60.5f);
}

// The words of the text in order, without the spaces and line breaks between them.
std::vector<std::string> Words(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    std::size_t pos = 0;
    while (pos < line.size()) {
      const std::size_t space = std::min(line.find(' ', pos), line.size());
      if (space > pos) words.push_back(line.substr(pos, space - pos));
      pos = space + 1;
    }
  }
  return words;
}

// A label shrinks until its longest word fits a line, never below the readable size; there it is cut
// short with an ellipsis. Boxes at the scale of a 1280 x 800 window and of a 1024 x 768 one.
TEST(TextRasterizer, WordsAreNeverBrokenAndShrinkStopsAtTheReadableSize) {
  struct Case {
    const char* name;
    const char* text;
    Vector2 box;
    float ppu;
    bool shrinks;     // smaller than its own size
    bool ellipsised;  // cut short at the readable size
  };
  const Case cases[] = {
      {"a word that fits", "CONECTARSE", {220, 60}, 1, false, false},
      {"a word that needs shrinking", "DESCONECTARSE", {150, 60}, 1, true, false},
      {"the same at a smaller scale", "DESCONECTARSE", {150, 60}, 0.8f, true, false},
      {"two lines of a verb form", "segunda del plural", {120, 70}, 1, true, false},
      {"a word at the floor still too wide", "DESCONECTARSE", {70, 60}, 1, true, true},
      {"a name of 20 characters", "María José Núñez Ibá", {200, 70}, 1, true, false},
      {"a name of 20 characters in a narrow box", "María José Núñez Ibá", {60, 24}, 1, true, true},
  };
  TextRasterizer text;
  ASSERT_TRUE(text.ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextStyle style;
    style.fontSize = 30;
    style.bold = true;
    style.bestFit = true;
    style.minSize = 12;
    style.maxSize = 30;
    const RasterizedText r = text.Rasterize(c.text, style, c.box, c.ppu);
    EXPECT_EQ(r.ellipsised, c.ellipsised);
    EXPECT_EQ(r.usedFontSize < 30, c.shrinks) << r.usedFontSize;
    EXPECT_GE(r.usedFontSize * c.ppu, std::lround(kMinReadableTextSize * c.ppu) - 0.01f);
    EXPECT_LE(r.placement.width, c.box.x + 0.01f);
    EXPECT_LE(r.placement.height, c.box.y + 0.01f);
    std::vector<std::string> want = Words({c.text});
    const std::vector<std::string> got = Words(r.lines);
    if (!c.ellipsised) {
      EXPECT_EQ(got, want);  // every word whole, in order
    } else {
      // Whole words up to the last one shown, which ends in the ellipsis.
      ASSERT_FALSE(got.empty());
      ASSERT_LE(got.size(), want.size());
      for (std::size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], want[i]);
      EXPECT_EQ(got.back().substr(got.back().size() - 3), "\xE2\x80\xA6");
    }
  }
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

// Alpha extent of a rendered text picture, in pixel rows from its top: first and last row with ink.
std::pair<int, int> InkRows(SDL_Surface* s) {
  int first = -1;
  int last = -1;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      Uint8 r, g, b, a;
      SDL_GetRGBA(row[x], s->format, &r, &g, &b, &a);
      if (a > 24) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  SDL_UnlockSurface(s);
  return {first, last};
}

// The tails of g, j, p, q, y and the tops of tall and accented letters lie inside the box, for boxes
// from roomy to exactly one line of ink, at the reference scale and at fractional ones, in every
// vertical alignment; the text is centred on its ink, not on the font's (much taller) line box.
TEST(TextRasterizer, DescendersAndAccentsStayInsideTheBoxOnTheRealFont) {
  TextRasterizer text;
  ASSERT_TRUE(text.ready());
  struct Case {
    const char* label;
    float boxHeight;
    float scale;
    TextAlignV align;
  };
  const Case cases[] = {
      {"gjpqy", 120, 1, TextAlignV::Middle},       {"gjpqy", 60, 1, TextAlignV::Middle},
      {"gjpqy", 44, 1, TextAlignV::Middle},        {"gjpqy", 44, 1.37f, TextAlignV::Bottom},
      {"jimnasia", 50, 0.8f, TextAlignV::Top},     {"naranja", 50, 1.55f, TextAlignV::Middle},
      {"Ángel y Ñu", 48, 1.2f, TextAlignV::Middle}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " box " + std::to_string(c.boxHeight) + " scale " +
                 std::to_string(c.scale));
    TextStyle style;
    style.fontSize = 48;  // the font's own line box (ascent + descent) is taller than several boxes
    style.alignH = TextAlignH::Center;
    style.alignV = c.align;
    const Vector2 box{400, c.boxHeight};
    const RasterizedText r = text.Rasterize(c.label, style, box, c.scale);
    ASSERT_TRUE(r.surface);
    // The extent the layout reports lies in the box.
    EXPECT_GE(r.placement.y, -0.01f);
    EXPECT_LE(r.placement.y + r.placement.height, box.y + 0.51f / c.scale);
    // And so does the ink actually drawn: picture rows map to the box through the picture's placement.
    const auto [first, last] = InkRows(r.surface.get());
    ASSERT_GE(first, 0);
    const float pixel = 1.0f / c.scale;
    const float inkTop = r.picture.y + r.picture.height - static_cast<float>(first) * pixel;
    const float inkBottom = r.picture.y + r.picture.height - static_cast<float>(last + 1) * pixel;
    EXPECT_LE(inkTop, box.y + pixel);
    EXPECT_GE(inkBottom, -pixel);
    EXPECT_LE(inkTop, r.placement.y + r.placement.height + pixel);
    EXPECT_GE(inkBottom, r.placement.y - pixel);
    if (c.align == TextAlignV::Middle && c.boxHeight >= 60) {
      // Centred on the ink: as much room above as below.
      EXPECT_NEAR(box.y - inkTop, inkBottom, 2 * pixel + 1);
    }
  }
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
