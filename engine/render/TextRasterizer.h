#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/SdlHandles.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

// The smallest text size, in canvas units, that a child reads comfortably at the window's scale. Texts
// shrink to fit their box down to it and no further (see TextRasterizer::Rasterize).
inline constexpr float kMinReadableTextSize = 16;

enum class TextAlignH { Left, Center, Right };
enum class TextAlignV { Top, Middle, Bottom };

// How a block of text is laid out inside its box. Sizes are in canvas units.
struct TextStyle {
  std::filesystem::path fontPath;  // empty: the default font
  float fontSize = 24;
  bool bold = false;
  bool italic = false;
  TextAlignH alignH = TextAlignH::Left;
  TextAlignV alignV = TextAlignV::Top;
  bool wrap = true;      // break lines at the box's width
  bool bestFit = false;  // the largest size in [minSize, maxSize] whose lines fit the box
  float minSize = 10;
  float maxSize = 40;
  float lineSpacing = 1;

  bool operator==(const TextStyle&) const = default;
};

// A block of text rendered white on transparent (tinted when drawn) and where it goes in its box.
struct RasterizedText {
  SurfacePtr surface;  // null when there is nothing to draw
  // The text's drawn extent: from the top of its tallest letter or accent to the bottom of its deepest
  // tail, and the widest line across; canvas units, relative to the box's bottom-left corner (y up).
  // It lies inside the box whenever the box has room for a pixel-sized text.
  Rect placement;
  Rect picture;            // where the surface goes (the extent plus a pixel of margin for soft edges)
  float usedFontSize = 0;  // after best fit
  std::vector<std::string> lines;
  bool ellipsised = false;  // the text did not fit at the readable size and was cut short with "…"
};

// Lays out and renders UTF-8 text with SDL_ttf, keeping every opened font and size. Needs no window or
// renderer, so it works headless.
class TextRasterizer {
 public:
  TextRasterizer();
  ~TextRasterizer();
  TextRasterizer(const TextRasterizer&) = delete;
  TextRasterizer& operator=(const TextRasterizer&) = delete;

  // Andika, from the system's font folder.
  static std::filesystem::path DefaultFontPath();

  bool ready() const;
  // pixelsPerUnit: window pixels per canvas unit, so the glyphs are rendered at the size they are shown.
  // The text is made smaller than its size (or its best-fit minimum) when it would not fit the box
  // otherwise: wrapped texts break into lines between words at the box's width (a word is never broken,
  // so the size also shrinks until the longest word fits), unwrapped ones stay on one line. It shrinks
  // down to kMinReadableTextSize (or its own size, when that is smaller); a text that still does not fit
  // there keeps that size and is cut short with "…" (the lines the box holds, the last one ending in
  // "…"), and a warning is logged once per text. Only a box too low for one line at that size makes the
  // text smaller still.
  RasterizedText Rasterize(std::string_view text, const TextStyle& style, Vector2 boxSize,
                           float pixelsPerUnit);
  // As Rasterize, without the picture (placement, size and lines only).
  RasterizedText Layout(std::string_view text, const TextStyle& style, Vector2 boxSize, float pixelsPerUnit);
  // The lines the text breaks into and the size it needs at its own size, in canvas units (no rendering).
  // A word wider than maxWidth is broken between letters here (no fitting happens).
  Vector2 Measure(std::string_view text, const TextStyle& style, float maxWidth, float pixelsPerUnit,
                  std::vector<std::string>* lines = nullptr);
  // True when the font has a glyph for the code point.
  bool HasGlyph(const TextStyle& style, char32_t codePoint);

 private:
  struct FontEntry;
  // Pixel metrics of a font for one text: the ink above and below the baseline (of the text's own letters
  // and of the font's usual tall and tailed letters), the font's ascent and the line distance.
  struct LineMetrics {
    int ascent = 0;
    int descent = 0;
    int fontAscent = 0;
    int lineSkip = 0;
  };
  // A text broken into lines at one size, with its extent in pixels.
  struct Block {
    TTF_Font* font = nullptr;
    float fontSize = 0;
    std::vector<std::string> lines;
    LineMetrics metrics;
    int lineStep = 0;
    int widest = 0;
    int height = 0;
    bool ellipsised = false;
  };
  LineMetrics MetricsFor(TTF_Font* font, std::string_view text) const;
  Block LayoutAt(std::string_view text, const TextStyle& style, float fontSize, Vector2 boxSize, float ppu,
                 bool breakWords = false);
  void Ellipsise(Block& block, Vector2 boxSize, float ppu) const;
  void ComputeExtent(Block& block) const;
  Block LayoutToFit(std::string_view text, const TextStyle& style, Vector2 boxSize, float ppu);
  static bool Fits(const Block& block, Vector2 boxSize, float ppu);
  RasterizedText Make(std::string_view text, const TextStyle& style, Vector2 boxSize, float ppu, bool render);
  TTF_Font* FontFor(const TextStyle& style, int pixelSize);
  std::vector<std::string> BreakLines(TTF_Font* font, std::string_view text, bool wrap, int maxWidth,
                                      bool breakWords) const;
  int LineWidth(TTF_Font* font, const std::string& line) const;

  SdlMediaLibraries media_;
  std::map<std::tuple<std::string, int, int>, std::unique_ptr<FontEntry>> fonts_;
  std::map<std::string, bool> reportedFonts_;
  std::map<std::string, bool> reportedCuts_;
};

}  // namespace engine
