#include "engine/render/TextRasterizer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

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
  return std::min(n, text.size() - i);
}

}  // namespace

struct TextRasterizer::FontEntry {
  TTF_Font* font = nullptr;
  ~FontEntry() {
    if (font != nullptr) TTF_CloseFont(font);
  }
};

TextRasterizer::TextRasterizer() = default;
TextRasterizer::~TextRasterizer() { fonts_.clear(); }

std::filesystem::path TextRasterizer::DefaultFontPath() {
  return "/usr/share/fonts/truetype/andika/Andika-Regular.ttf";
}

bool TextRasterizer::ready() const { return media_.ttfReady(); }

TTF_Font* TextRasterizer::FontFor(const TextStyle& style, int pixelSize) {
  if (!media_.ttfReady()) return nullptr;
  pixelSize = std::clamp(pixelSize, 1, 1000);
  const std::string path = (style.fontPath.empty() ? DefaultFontPath() : style.fontPath).string();
  const int styleBits = (style.bold ? TTF_STYLE_BOLD : 0) | (style.italic ? TTF_STYLE_ITALIC : 0);
  const auto key = std::make_tuple(path, pixelSize, styleBits);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second->font;
  if (fonts_.size() >= kMaxOpenFonts) fonts_.clear();
  TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
  if (font == nullptr) {
    if (!reportedFonts_[path]) {
      reportedFonts_[path] = true;
      Log::Error("[Render] ERROR: No se ha podido abrir la fuente " + path + ": " + TTF_GetError());
    }
    if (!style.fontPath.empty()) {
      TextStyle fallback = style;
      fallback.fontPath.clear();
      return FontFor(fallback, pixelSize);
    }
    return nullptr;
  }
  TTF_SetFontStyle(font, styleBits);
  TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  auto entry = std::make_unique<FontEntry>();
  entry->font = font;
  fonts_.emplace(key, std::move(entry));
  return font;
}

int TextRasterizer::LineWidth(TTF_Font* font, const std::string& line) const {
  if (line.empty()) return 0;
  int w = 0;
  int h = 0;
  if (TTF_SizeUTF8(font, line.c_str(), &w, &h) != 0) return 0;
  return w;
}

std::vector<std::string> TextRasterizer::BreakLines(TTF_Font* font, std::string_view text, bool wrap,
                                                    int maxWidth) const {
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

Vector2 TextRasterizer::Measure(std::string_view text, const TextStyle& style, float maxWidth,
                                float pixelsPerUnit, std::vector<std::string>* lines) {
  const float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 1.0f;
  TTF_Font* font = FontFor(style, static_cast<int>(std::lround(style.fontSize * ppu)));
  if (font == nullptr) return {};
  std::vector<std::string> broken =
      BreakLines(font, text, style.wrap, static_cast<int>(std::floor(maxWidth * ppu)));
  int widest = 0;
  for (const std::string& line : broken) widest = std::max(widest, LineWidth(font, line));
  const int count = static_cast<int>(broken.size());
  const float height =
      static_cast<float>(TTF_FontHeight(font)) +
      static_cast<float>(count - 1) * static_cast<float>(TTF_FontLineSkip(font)) * style.lineSpacing;
  if (lines != nullptr) *lines = std::move(broken);
  return {static_cast<float>(widest) / ppu, std::max(0.0f, height) / ppu};
}

bool TextRasterizer::HasGlyph(const TextStyle& style, char32_t codePoint) {
  TTF_Font* font = FontFor(style, 24);
  return font != nullptr && TTF_GlyphIsProvided32(font, static_cast<Uint32>(codePoint)) != 0;
}

RasterizedText TextRasterizer::Rasterize(std::string_view text, const TextStyle& style, Vector2 boxSize,
                                         float pixelsPerUnit) {
  RasterizedText result;
  const float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 1.0f;
  TextStyle used = style;
  if (style.bestFit) {
    // The largest whole size whose lines fit the box (wider and taller sizes never fit better).
    int lo = static_cast<int>(std::ceil(std::max(1.0f, style.minSize)));
    int hi = static_cast<int>(std::floor(std::max(style.minSize, style.maxSize)));
    int best = lo;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      used.fontSize = static_cast<float>(mid);
      const Vector2 size = Measure(text, used, boxSize.x, ppu);
      const bool fits = size.y <= boxSize.y + 0.5f && size.x <= boxSize.x + 0.5f;
      if (fits) {
        best = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    used.fontSize = static_cast<float>(best);
  }
  result.usedFontSize = used.fontSize;
  TTF_Font* font = FontFor(used, static_cast<int>(std::lround(used.fontSize * ppu)));
  if (font == nullptr || text.empty()) return result;

  result.lines = BreakLines(font, text, used.wrap, static_cast<int>(std::floor(boxSize.x * ppu)));
  std::vector<SurfacePtr> rendered;
  int widest = 0;
  for (const std::string& line : result.lines) {
    SurfacePtr s;
    if (!line.empty()) s.reset(TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255}));
    if (s) widest = std::max(widest, s->w);
    rendered.push_back(std::move(s));
  }
  const int lineSkip = static_cast<int>(std::lround(TTF_FontLineSkip(font) * used.lineSpacing));
  const int count = static_cast<int>(rendered.size());
  const int height = TTF_FontHeight(font) + (count - 1) * lineSkip;
  if (widest <= 0 || height <= 0) return result;

  SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, widest, height, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!target) return result;
  SDL_FillRect(target.get(), nullptr, SDL_MapRGBA(target->format, 255, 255, 255, 0));
  for (int i = 0; i < count; ++i) {
    SDL_Surface* s = rendered[static_cast<std::size_t>(i)].get();
    if (s == nullptr) continue;
    int x = 0;
    if (used.alignH == TextAlignH::Center) x = (widest - s->w) / 2;
    if (used.alignH == TextAlignH::Right) x = widest - s->w;
    SDL_Rect dst{x, i * lineSkip, s->w, s->h};
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(s, nullptr, target.get(), &dst);
  }

  const float w = static_cast<float>(widest) / ppu;
  const float h = static_cast<float>(height) / ppu;
  float x = 0;
  if (used.alignH == TextAlignH::Center) x = (boxSize.x - w) / 2;
  if (used.alignH == TextAlignH::Right) x = boxSize.x - w;
  float y = boxSize.y - h;
  if (used.alignV == TextAlignV::Middle) y = (boxSize.y - h) / 2;
  if (used.alignV == TextAlignV::Bottom) y = 0;
  result.placement = {x, y, w, h};
  result.surface = std::move(target);
  return result;
}

}  // namespace engine
