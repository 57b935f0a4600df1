/*
 * Holds the canvas layout for the current window and answers where the usable area lies in it.
 * Changing the window size or the scaler recomputes the whole layout, so later queries follow it.
 * Areas are worked out in window pixels, y down, and AnchorsOf turns them into canvas fractions, y
 * up.
 */
#include "engine/render/Screen.h"

#include <algorithm>

namespace engine {

Screen::Screen(CanvasScalerSettings scaler, Vector2 windowSize)
    : scaler_(scaler), layout_(ComputeCanvasLayout(scaler, windowSize)) {}

void Screen::SetWindowSize(Vector2 windowSize) { layout_ = ComputeCanvasLayout(scaler_, windowSize); }

void Screen::SetScaler(const CanvasScalerSettings& scaler) {
  scaler_ = scaler;
  // The window size carries over from the layout about to be replaced.
  layout_ = ComputeCanvasLayout(scaler_, layout_.windowSize);
}

float Screen::AspectRatio() const {
  const Vector2 size = windowSize();
  return size.y > 0 ? size.x / size.y : 1.0f;
}

Rect Screen::SafeAreaPixels() const {
  // The window less its insets, within the layout's frame.
  const Rect inset = InsetAreaPixels();
  const Rect& frame = layout_.framePixels;
  const float left = std::max(inset.x, frame.x);
  const float top = std::max(inset.y, frame.y);
  const float right = std::min(inset.x + inset.width, frame.x + frame.width);
  const float bottom = std::min(inset.y + inset.height, frame.y + frame.height);
  // An inset hidden beside the frame costs nothing: left inset 100 with the frame at x 200 gives
  // left 200. Areas that don't overlap get size zero, not a negative one.
  return {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

Rect Screen::InsetAreaPixels() const {
  const Vector2 size = windowSize();
  return {insets_.left, insets_.top, std::max(0.0f, size.x - insets_.left - insets_.right),
          std::max(0.0f, size.y - insets_.top - insets_.bottom)};
}

void Screen::SafeAreaAnchors(Vector2& anchorMin, Vector2& anchorMax) const {
  AnchorsOf(SafeAreaPixels(), anchorMin, anchorMax);
}

void Screen::InsetAreaAnchors(Vector2& anchorMin, Vector2& anchorMax) const {
  AnchorsOf(InsetAreaPixels(), anchorMin, anchorMax);
}

void Screen::AnchorsOf(const Rect& safe, Vector2& anchorMin, Vector2& anchorMax) const {
  // Top-left and bottom-right corners of the area, in canvas units, then as canvas fractions.
  const Vector2 topLeft = layout_.WindowToCanvas({safe.x, safe.y});
  const Vector2 bottomRight = layout_.WindowToCanvas({safe.x + safe.width, safe.y + safe.height});
  const Vector2 canvas = layout_.canvasSize;
  auto frac = [](float v, float total) { return total > 0 ? std::clamp(v / total, 0.0f, 1.0f) : 0.0f; };
  // The y values swap corners because the canvas counts upwards: the window's bottom edge gives
  // the minimum. Corners beyond the canvas clamp to 0 or 1.
  anchorMin = {frac(topLeft.x, canvas.x), frac(bottomRight.y, canvas.y)};
  anchorMax = {frac(bottomRight.x, canvas.x), frac(topLeft.y, canvas.y)};
}

}  // namespace engine
