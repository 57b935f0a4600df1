#pragma once

#include "engine/core/Math.h"

namespace engine {

// How the canvas of a screen (designed at a reference resolution) fits a window of some size.
enum class ScaleMode {
  // The canvas fills the window; its scale follows the width, the height or a blend of both, and its size
  // in canvas units grows along the other axis (the usual "scale with screen size" canvas scaler).
  MatchWidthOrHeight,
  // The canvas keeps the reference size, scaled as large as it fits, with bars on the sides left over.
  Letterbox,
  // The canvas fills the window and is never smaller than the reference size in either direction: the
  // scale is the one at which the reference just fits, and the canvas grows along the other axis. A
  // layout made for the reference size then always has room (wider screens add width, squarer ones
  // height), whatever the window's shape between the aspect limits.
  Expand,
};

// The outcome for one window size: canvas units per window pixel and where the canvas lies.
struct CanvasLayout {
  float scale = 1;       // window pixels per canvas unit
  Vector2 canvasSize;    // in canvas units
  Vector2 originPixels;  // window pixel of the canvas's top-left corner
  Vector2 windowSize;    // in pixels
  // Where the layout may put what a finger uses, in window pixels (x, y of the top-left corner, then
  // width and height): the canvas, or, when the canvas fills the window beyond the aspect limits, the
  // part of it within them (centred).
  Rect framePixels;

  // Window pixels have y down from the window's top-left; canvas points have y up from the canvas's
  // bottom-left corner.
  Vector2 WindowToCanvas(Vector2 pixel) const {
    return {(pixel.x - originPixels.x) / scale, canvasSize.y - (pixel.y - originPixels.y) / scale};
  }
  Vector2 CanvasToWindow(Vector2 point) const {
    return {originPixels.x + point.x * scale, originPixels.y + (canvasSize.y - point.y) * scale};
  }
  bool IsLetterboxed() const { return originPixels.x > 0.5f || originPixels.y > 0.5f; }
};

struct CanvasScalerSettings {
  Vector2 referenceResolution{1280, 800};
  ScaleMode mode = ScaleMode::MatchWidthOrHeight;
  // 0 follows the width, 1 the height (blended logarithmically in between).
  float matchWidthOrHeight = 0.5f;
  // Window aspect ratios (width / height) beyond these get bars, so the layout never stretches past what
  // it was designed for; 0 means no limit.
  float minAspect = 0;
  float maxAspect = 0;
  // Beyond the aspect limits the canvas still fills the whole window (no bars: backgrounds reach every
  // edge) at the scale of the limited area, and only the frame (CanvasLayout::framePixels, which bounds
  // the screen's safe area) keeps to the limits. Expand mode only.
  bool fillBeyondAspect = false;
};

CanvasLayout ComputeCanvasLayout(const CanvasScalerSettings& settings, Vector2 windowSize);

}  // namespace engine
