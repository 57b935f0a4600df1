/*
 * Maps anchors to fractions and routes the text setters through Change, which compares before it
 * assigns. Setting an equal value therefore leaves the revision alone.
 */
#include "engine/widgets/Text.h"

namespace engine {

float AnchorFractionX(TextAnchor anchor) {
  switch (anchor) {
    case TextAnchor::UpperLeft:
    case TextAnchor::MiddleLeft:
    case TextAnchor::LowerLeft:
      return 0;
    case TextAnchor::UpperCenter:
    case TextAnchor::MiddleCenter:
    case TextAnchor::LowerCenter:
      return 0.5f;
    default:
      return 1;
  }
}

// Rows count upwards, so the upper anchors give 1 and the lower ones, through the default branch,
// give 0.
float AnchorFractionY(TextAnchor anchor) {
  switch (anchor) {
    case TextAnchor::UpperLeft:
    case TextAnchor::UpperCenter:
    case TextAnchor::UpperRight:
      return 1;
    case TextAnchor::MiddleLeft:
    case TextAnchor::MiddleCenter:
    case TextAnchor::MiddleRight:
      return 0.5f;
    default:
      return 0;
  }
}

void Text::SetText(std::string text) { Change(text_, std::move(text)); }
void Text::SetFont(std::string font) { Change(font_, std::move(font)); }
void Text::SetFontSize(float size) { Change(fontSize_, size); }
void Text::SetFontStyle(FontStyle style) { Change(fontStyle_, style); }
void Text::SetAlignment(TextAnchor alignment) { Change(alignment_, alignment); }
void Text::SetWrap(bool wrap) { Change(wrap_, wrap); }
void Text::SetLineSpacing(float spacing) { Change(lineSpacing_, spacing); }

// Three separate comparisons, so one call can raise the revision by anything from 0 to 3. The
// sizes are stored, and counted, even when best fit is being turned off.
void Text::SetBestFit(bool enabled, float minSize, float maxSize) {
  Change(bestFit_, enabled);
  Change(minSize_, minSize);
  Change(maxSize_, maxSize);
}

}  // namespace engine
