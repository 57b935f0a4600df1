#include "engine/render/TextRasterizer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Log.h"

namespace engine {
namespace {

constexpr int kMaxOpenFonts = 96;

// Length in bytes of the UTF-8 sequence starting at text[i]; invalid bytes count as one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t n = 1;
  if (c >= 0xF0)
    n = 4;
  else if (c >= 0xE0)
    n = 3;
  else if (c >= 0xC0)
    n = 2;
  // A sequence cut short by the end of the text is shortened, so callers never step or read past
  // it.
  return std::min(n, text.size() - i);
}

// Decodes the UTF-8 code point at text[i] and moves i past it; an invalid byte reads as itself.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto c = static_cast<unsigned char>(text[i]);
  const std::size_t n = Utf8Length(text, i);
  // A lead byte that is the last byte of the text also lands here and reads as itself.
  if (n == 1 || c < 0xC0) {
    ++i;
    return c;
  }
  // The mask keeps the lead byte's payload bits. For C3 A9, n is 2 and the mask 0x1F leaves 3;
  // then (3 << 6) | 0x29 gives 0xE9, the letter é.
  char32_t cp = c & (0x3F >> (n - 1));
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += n;
  return cp;
}

}  // namespace

// Owns one open font: removing the entry from the cache closes it, so the pointers FontFor hands
// out are borrowed.
struct TextRasterizer::FontEntry {
  TTF_Font* font = nullptr;
  ~FontEntry() {
    if (font != nullptr) TTF_CloseFont(font);
  }
};

TextRasterizer::TextRasterizer() = default;
// Fonts have to be closed while SDL_ttf is still running, so the cache is emptied before the
// members, media_ among them, are destroyed.
TextRasterizer::~TextRasterizer() { fonts_.clear(); }

std::filesystem::path TextRasterizer::DefaultFontPath() {
  return "/usr/share/fonts/truetype/andika/Andika-Regular.ttf";
}

bool TextRasterizer::ready() const { return media_.ttfReady(); }

// Finds or opens the font for a path, pixel size and style. Null when SDL_ttf did not start or
// when neither the style's font nor the default one opens.
TTF_Font* TextRasterizer::FontFor(const TextStyle& style, int pixelSize) {
  if (!media_.ttfReady()) return nullptr;
  // Clamped before the key is built, so a size rounded down to 0 shares the entry of size 1.
  pixelSize = std::clamp(pixelSize, 1, 1000);
  const std::string path = (style.fontPath.empty() ? DefaultFontPath() : style.fontPath).string();
  const int styleBits = (style.bold ? TTF_STYLE_BOLD : 0) | (style.italic ? TTF_STYLE_ITALIC : 0);
  const auto key = std::make_tuple(path, pixelSize, styleBits);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second->font;
  if (fonts_.size() >= kMaxOpenFonts) fonts_.clear();
  TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
  if (font == nullptr) {
    // Failures are not cached: the file is tried again on each call, but its error is logged once
    // per rasterizer.
    if (!reportedFonts_[path]) {
      reportedFonts_[path] = true;
      Log::Error("[Render] ERROR: No se ha podido abrir la fuente " + path + ": " + TTF_GetError());
    }
    // This recurses once at most, since the fallback has an empty path. The font it opens is
    // cached under the default path.
    if (!style.fontPath.empty()) {
      TextStyle fallback = style;
      fallback.fontPath.clear();
      return FontFor(fallback, pixelSize);
    }
    return nullptr;
  }
  // Bold and italic affect the measured widths, so the style is part of the key and is set before
  // the font is used.
  TTF_SetFontStyle(font, styleBits);
  TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  auto entry = std::make_unique<FontEntry>();
  entry->font = font;
  fonts_.emplace(key, std::move(entry));
  return font;
}

// Width in font pixels. A line that cannot be measured counts as zero wide and so passes any width
// test.
int TextRasterizer::LineWidth(TTF_Font* font, const std::string& line) const {
  if (line.empty()) return 0;
  int w = 0;
  int h = 0;
  if (TTF_SizeUTF8(font, line.c_str(), &w, &h) != 0) return 0;
  return w;
}

std::vector<std::string> TextRasterizer::BreakLines(TTF_Font* font, std::string_view text, bool wrap,
                                                    int maxWidth, bool breakWords) const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    if (!wrap || maxWidth <= 0) {
      lines.emplace_back(paragraph);
    } else {
      std::string current;
      std::size_t pos = 0;
      bool any = false;
      while (pos <= paragraph.size()) {
        std::size_t space = paragraph.find(' ', pos);
        if (space == std::string_view::npos) space = paragraph.size();
        std::string word(paragraph.substr(pos, space - pos));
        pos = space + 1;
        std::string candidate = current.empty() && !any ? word : current + " " + word;
        if (LineWidth(font, candidate) <= maxWidth) {
          current = std::move(candidate);
          any = true;
          continue;
        }
        if (any) lines.push_back(current);
        current.clear();
        any = true;
        if (!breakWords) {
          // The word starts a line of its own, even when wider than the box (the size shrinks instead).
          current = std::move(word);
          continue;
        }
        // A word wider than the box is broken between letters. Only the line being filled is measured,
        // so a very long word costs time in proportion to its length.
        std::size_t from = 0;
        while (from < word.size()) {
          std::size_t next = from;
          while (next < word.size()) {
            const std::size_t step = Utf8Length(word, next);
            if (LineWidth(font, word.substr(from, next + step - from)) > maxWidth) break;
            next += step;
          }
          if (next == word.size()) break;  // the rest fits on one line
          const std::size_t cut = std::max(next, from + Utf8Length(word, from));
          lines.push_back(word.substr(from, cut - from));
          from = cut;
        }
        current = word.substr(from);
      }
      lines.push_back(current);
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

TextRasterizer::LineMetrics TextRasterizer::MetricsFor(TTF_Font* font, std::string_view text) const {
  // The ink of the letters themselves, not the font's line box: tall letters and accents above, tails of
  // g, j, p, q, y below (the font's own ascent and descent leave room for stacked marks no Spanish text
  // uses, which would make every text sit low in its box).
  LineMetrics m;
  m.fontAscent = TTF_FontAscent(font);
  m.lineSkip = TTF_FontLineSkip(font);
  auto take = [&](char32_t cp) {
    if (cp == U' ' || cp == U'\n' || cp == U'\r' || TTF_GlyphIsProvided32(font, cp) == 0) return;
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (TTF_GlyphMetrics32(font, cp, &minX, &maxX, &minY, &maxY, &advance) != 0) return;
    if (maxY > minY) {
      // Glyph metrics are relative to the baseline, y up: a tail with minY of -4 gives a descent
      // of 4.
      m.ascent = std::max(m.ascent, maxY);
      m.descent = std::max(m.descent, -minY);
    }
  };
  // These letters are measured whatever the text says, so labels with and without tall letters or
  // tails normally share the same line box. The text's own characters can only enlarge it, as an
  // accented capital may.
  for (char32_t cp : std::u32string_view(U"bdfhklt"
                                         U"gjpqy"))
    take(cp);
  for (std::size_t i = 0; i < text.size();) take(DecodeUtf8(text, i));
  if (m.ascent <= 0) m.ascent = m.fontAscent;
  return m;
}

TextRasterizer::Block TextRasterizer::LayoutAt(std::string_view text, const TextStyle& style, float fontSize,
                                               Vector2 boxSize, float ppu, bool breakWords) {
  Block block;
  block.fontSize = fontSize;
  block.font = FontFor(style, static_cast<int>(std::lround(fontSize * ppu)));
  if (block.font == nullptr) return block;
  block.lines =
      BreakLines(block.font, text, style.wrap, static_cast<int>(std::floor(boxSize.x * ppu)), breakWords);
  block.metrics = MetricsFor(block.font, text);
  block.lineStep =
      static_cast<int>(std::lround(static_cast<float>(block.metrics.lineSkip) * style.lineSpacing));
  ComputeExtent(block);
  return block;
}

void TextRasterizer::ComputeExtent(Block& block) const {
  block.widest = 0;
  for (const std::string& line : block.lines)
    block.widest = std::max(block.widest, LineWidth(block.font, line));
  const int count = static_cast<int>(block.lines.size());
  block.height = block.metrics.ascent + block.metrics.descent + std::max(0, count - 1) * block.lineStep;
}

void TextRasterizer::Ellipsise(Block& block, Vector2 boxSize, float ppu) const {
  static const std::string kEllipsis = "\xE2\x80\xA6";  // …
  const float maxWidth = boxSize.x * ppu + 0.01f;
  const float room =
      boxSize.y * ppu + 0.01f - static_cast<float>(block.metrics.ascent + block.metrics.descent);
  std::size_t keep = 1;
  if (room > 0 && block.lineStep > 0)
    keep += static_cast<std::size_t>(std::floor(room / static_cast<float>(block.lineStep)));
  bool cutLast = false;
  if (block.lines.size() > keep) {
    block.lines.resize(keep);
    cutLast = true;
  }
  for (std::size_t i = 0; i < block.lines.size(); ++i) {
    std::string& line = block.lines[i];
    const bool last = i + 1 == block.lines.size();
    if (!(last && cutLast) && static_cast<float>(LineWidth(block.font, line)) <= maxWidth) continue;
    // The longest start of the line (whole letters) that fits with the ellipsis after it; a line cut
    // short for lack of height gets the ellipsis too.
    std::vector<std::size_t> ends;  // byte ends of each letter
    for (std::size_t k = 0; k < line.size(); k += Utf8Length(line, k))
      ends.push_back(k + Utf8Length(line, k));
    auto candidate = [&](std::size_t letters) {
      std::string start = line.substr(0, letters == 0 ? 0 : ends[letters - 1]);
      while (!start.empty() && start.back() == ' ') start.pop_back();
      return start + kEllipsis;
    };
    std::size_t lo = 0;
    std::size_t hi = ends.size();
    if (!(last && cutLast)) hi = ends.empty() ? 0 : ends.size() - 1;
    while (lo < hi) {
      const std::size_t mid = (lo + hi + 1) / 2;
      if (static_cast<float>(LineWidth(block.font, candidate(mid))) <= maxWidth)
        lo = mid;
      else
        hi = mid - 1;
    }
    line = candidate(lo);
  }
  block.ellipsised = true;
  ComputeExtent(block);
}

bool TextRasterizer::Fits(const Block& block, Vector2 boxSize, float ppu) {
  // The box is in canvas units, the block in whole pixels.
  constexpr float kSlack = 0.01f;
  // The slack absorbs float rounding, when the box times ppu comes out just under the whole number
  // it stands for.
  return static_cast<float>(block.height) <= boxSize.y * ppu + kSlack &&
         static_cast<float>(block.widest) <= boxSize.x * ppu + kSlack;
}

TextRasterizer::Block TextRasterizer::LayoutToFit(std::string_view text, const TextStyle& style,
                                                  Vector2 boxSize, float ppu) {
  // Best fit: the largest whole size in [minSize, maxSize] whose lines fit the box, never below the
  // readable size unless maxSize is. Otherwise the authored size. Either is made smaller still when the
  // text would not fit (lines break between words only, so the longest word must fit a line): the largest
  // pixel size that fits, down to the readable size; below it the text is cut short. Larger sizes never
  // fit better, so each step is a binary search.
  float size = style.fontSize;
  if (style.bestFit) {
    const float floor = std::max({1.0f, style.minSize, std::min(kMinReadableTextSize, style.maxSize)});
    int lo = static_cast<int>(std::ceil(floor));
    int hi = static_cast<int>(std::floor(std::max(style.minSize, style.maxSize)));
    size = static_cast<float>(lo);
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      if (Fits(LayoutAt(text, style, static_cast<float>(mid), boxSize, ppu), boxSize, ppu)) {
        size = static_cast<float>(mid);
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
  }
  Block block = LayoutAt(text, style, size, boxSize, ppu);
  if (block.font == nullptr || Fits(block, boxSize, ppu) || boxSize.x <= 0 || boxSize.y <= 0) return block;
  // Smaller, down to the readable size (or the text's own size when that is smaller).
  const int sizePixels = std::max(1, static_cast<int>(std::lround(size * ppu)));
  const int floorPixels =
      std::clamp(static_cast<int>(std::lround(kMinReadableTextSize * ppu)), 1, sizePixels);
  auto at = [&](int pixels) { return LayoutAt(text, style, static_cast<float>(pixels) / ppu, boxSize, ppu); };
  int lo = floorPixels;
  int hi = sizePixels - 1;
  bool found = false;
  Block best;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    Block candidate = at(mid);
    if (Fits(candidate, boxSize, ppu)) {
      best = std::move(candidate);
      found = true;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (found) return best;
  // It does not fit at the readable size: cut short there, or, in a box too low for one line, at the
  // largest size whose one line fits.
  auto oneLineFits = [&](const Block& b) {
    return static_cast<float>(b.metrics.ascent + b.metrics.descent) <= boxSize.y * ppu + 0.01f;
  };
  Block cut = at(floorPixels);
  if (!oneLineFits(cut)) {
    lo = 1;
    hi = floorPixels - 1;
    cut = at(1);
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      Block candidate = at(mid);
      if (oneLineFits(candidate)) {
        cut = std::move(candidate);
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
  }
  Ellipsise(cut, boxSize, ppu);
  const std::string key(text);
  if (!reportedCuts_[key]) {
    reportedCuts_[key] = true;
    if (reportedCuts_.size() > 512) reportedCuts_.clear();
    char box[64];
    std::snprintf(box, sizeof box, "%.0f x %.0f", static_cast<double>(boxSize.x),
                  static_cast<double>(boxSize.y));
    Log::Warning(std::string("[Render] ATENCION: El texto no cabe en su caja (") + box +
                 ") a tamano legible; se muestra recortado: " + key);
  }
  return cut;
}

Vector2 TextRasterizer::Measure(std::string_view text, const TextStyle& style, float maxWidth,
                                float pixelsPerUnit, std::vector<std::string>* lines) {
  const float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 1.0f;
  Block block = LayoutAt(text, style, style.fontSize, {maxWidth, 0}, ppu, true);
  if (block.font == nullptr) return {};
  const Vector2 size{static_cast<float>(block.widest) / ppu, static_cast<float>(block.height) / ppu};
  if (lines != nullptr) *lines = std::move(block.lines);
  return size;
}

// The characters a font provides do not depend on its size. If the style's font cannot be opened,
// the answer is about the default font.
bool TextRasterizer::HasGlyph(const TextStyle& style, char32_t codePoint) {
  TTF_Font* font = FontFor(style, 24);
  return font != nullptr && TTF_GlyphIsProvided32(font, static_cast<Uint32>(codePoint)) != 0;
}

RasterizedText TextRasterizer::Layout(std::string_view text, const TextStyle& style, Vector2 boxSize,
                                      float pixelsPerUnit) {
  return Make(text, style, boxSize, pixelsPerUnit, false);
}

RasterizedText TextRasterizer::Rasterize(std::string_view text, const TextStyle& style, Vector2 boxSize,
                                         float pixelsPerUnit) {
  return Make(text, style, boxSize, pixelsPerUnit, true);
}

RasterizedText TextRasterizer::Make(std::string_view text, const TextStyle& style, Vector2 boxSize,
                                    float pixelsPerUnit, bool render) {
  RasterizedText result;
  const float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 1.0f;
  if (text.empty()) {
    result.usedFontSize = style.fontSize;
    return result;
  }
  Block block = LayoutToFit(text, style, boxSize, ppu);
  result.usedFontSize = block.fontSize;
  if (block.font == nullptr) return result;
  result.lines = block.lines;
  result.ellipsised = block.ellipsised;
  if (block.widest <= 0 || block.height <= 0) return result;

  // Where the block goes in the box, in canvas units (y up from the box's bottom-left corner).
  const float w = static_cast<float>(block.widest) / ppu;
  const float h = static_cast<float>(block.height) / ppu;
  float x = 0;
  if (style.alignH == TextAlignH::Center) x = (boxSize.x - w) / 2;
  if (style.alignH == TextAlignH::Right) x = boxSize.x - w;
  float y = boxSize.y - h;
  if (style.alignV == TextAlignV::Middle) y = (boxSize.y - h) / 2;
  if (style.alignV == TextAlignV::Bottom) y = 0;
  result.placement = {x, y, w, h};
  if (!render) return result;

  // The picture has a pixel of margin all round for the glyphs' soft edges.
  constexpr int kMargin = 1;
  std::vector<SurfacePtr> rendered;
  int widestSurface = block.widest;
  for (const std::string& line : block.lines) {
    SurfacePtr s;
    if (!line.empty())
      s.reset(TTF_RenderUTF8_Blended(block.font, line.c_str(), SDL_Color{255, 255, 255, 255}));
    if (s) widestSurface = std::max(widestSurface, s->w);
    rendered.push_back(std::move(s));
  }
  const int surfaceW = widestSurface + 2 * kMargin;
  const int surfaceH = block.height + 2 * kMargin;
  SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, surfaceW, surfaceH, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!target) return result;
  SDL_FillRect(target.get(), nullptr, SDL_MapRGBA(target->format, 255, 255, 255, 0));
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    SDL_Surface* s = rendered[i].get();
    if (s == nullptr) continue;
    int lineX = kMargin;
    if (style.alignH == TextAlignH::Center) lineX = kMargin + (widestSurface - s->w) / 2;
    if (style.alignH == TextAlignH::Right) lineX = kMargin + widestSurface - s->w;
    // The rendered line has its baseline at the font's ascent from its top.
    const int baseline = kMargin + block.metrics.ascent + static_cast<int>(i) * block.lineStep;
    SDL_Rect dst{lineX, baseline - block.metrics.fontAscent, s->w, s->h};
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(s, nullptr, target.get(), &dst);
  }
  const float margin = static_cast<float>(kMargin) / ppu;
  const float extraW = static_cast<float>(widestSurface - block.widest) / ppu;
  float quadX = x - margin;
  if (style.alignH == TextAlignH::Center) quadX -= extraW / 2;
  if (style.alignH == TextAlignH::Right) quadX -= extraW;
  result.picture = {quadX, y - margin, static_cast<float>(surfaceW) / ppu,
                    static_cast<float>(surfaceH) / ppu};
  result.surface = std::move(target);
  return result;
}

}  // namespace engine
