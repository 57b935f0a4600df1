#pragma once

#include <cstdint>
#include <string>

#include "engine/widgets/Graphic.h"

namespace engine {

// Where a block of text sits inside its rectangle.
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

// Horizontal part of an anchor: 0 left, 0.5 centre, 1 right. Vertical part: 0 bottom, 0.5 middle, 1 top.
float AnchorFractionX(TextAnchor anchor);
float AnchorFractionY(TextAnchor anchor);

// A UTF-8 text on the canvas. Every change of the text or of its layout (font, size, style, alignment,
// wrapping, best fit, line spacing) bumps revision(), so the renderer re-rasterizes only on change; the
// colour is applied when drawing and does not count.
class Text : public Graphic {
 public:
  const std::string& text() const { return text_; }
  void SetText(std::string text);

  // A font key: empty for the default font, otherwise a font file path or a key the renderer resolves.
  const std::string& font() const { return font_; }
  void SetFont(std::string font);
  float fontSize() const { return fontSize_; }
  void SetFontSize(float size);
  FontStyle fontStyle() const { return fontStyle_; }
  void SetFontStyle(FontStyle style);
  TextAnchor alignment() const { return alignment_; }
  void SetAlignment(TextAnchor alignment);
  // Lines break at the rectangle's width when true; otherwise they run on.
  bool wrap() const { return wrap_; }
  void SetWrap(bool wrap);
  // The largest size in [minSize, maxSize] whose text fits the rectangle.
  bool bestFit() const { return bestFit_; }
  float bestFitMinSize() const { return minSize_; }
  float bestFitMaxSize() const { return maxSize_; }
  void SetBestFit(bool enabled, float minSize = 10, float maxSize = 40);
  float lineSpacing() const { return lineSpacing_; }
  void SetLineSpacing(float spacing);

  std::uint64_t revision() const { return revision_; }

  std::string KindName() const override { return "Text"; }

 private:
  template <class T>
  void Change(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    ++revision_;
  }

  std::string text_;
  std::string font_;
  float fontSize_ = 24;
  FontStyle fontStyle_ = FontStyle::Normal;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  bool wrap_ = true;
  bool bestFit_ = false;
  float minSize_ = 10;
  float maxSize_ = 40;
  float lineSpacing_ = 1;
  std::uint64_t revision_ = 1;
};

}  // namespace engine
