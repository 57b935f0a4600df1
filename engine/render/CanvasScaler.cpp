/*
 * Turns a window size and the scaler settings into a scale, a canvas size and a position.
 * Letterbox keeps the reference size; the other modes first narrow the window to the aspect limits
 * and derive the canvas from that area. Whatever the canvas leaves over is split evenly as bars.
 */
#include "engine/render/CanvasScaler.h"

#include <algorithm>
#include <cmath>

namespace engine {

CanvasLayout ComputeCanvasLayout(const CanvasScalerSettings& settings, Vector2 windowSize) {
  CanvasLayout layout;
  layout.windowSize = windowSize;
  // Sides of at least 1 keep the divisions and logarithms below finite, even for a window of size
  // 0.
  const Vector2 ref{std::max(1.0f, settings.referenceResolution.x),
                    std::max(1.0f, settings.referenceResolution.y)};
  const Vector2 window{std::max(1.0f, windowSize.x), std::max(1.0f, windowSize.y)};

  if (settings.mode == ScaleMode::Letterbox) {
    layout.scale = std::min(window.x / ref.x, window.y / ref.y);
    layout.canvasSize = ref;
  } else {
    // The area the canvas may use: the window, narrowed to the allowed aspect ratios.
    Vector2 area = window;
    const float aspect = window.x / window.y;
    if (settings.maxAspect > 0 && aspect > settings.maxAspect) area.x = window.y * settings.maxAspect;
    if (settings.minAspect > 0 && aspect < settings.minAspect) area.y = window.x / settings.minAspect;
    if (settings.mode == ScaleMode::Expand) {
      layout.scale = std::min(area.x / ref.x, area.y / ref.y);
    } else {
      const float match = std::clamp(settings.matchWidthOrHeight, 0.0f, 1.0f);
      const float logWidth = std::log2(area.x / ref.x);
      const float logHeight = std::log2(area.y / ref.y);
      // Blending logarithms gives a geometric mean: width ratio 2 and height ratio 1 at match 0.5
      // give about 1.41, not 1.5.
      layout.scale = std::exp2(Lerp(logWidth, logHeight, match));
    }
    layout.canvasSize = {area.x / layout.scale, area.y / layout.scale};
    if (settings.mode == ScaleMode::Expand && settings.fillBeyondAspect) {
      // With maxAspect 2 and scale 1, a 2000x800 window gets a 2000x800 canvas and a 1600-wide
      // frame starting at x 200.
      layout.canvasSize = {window.x / layout.scale, window.y / layout.scale};
      layout.framePixels = {(window.x - area.x) / 2, (window.y - area.y) / 2, area.x, area.y};
      return layout;
    }
  }
  const Vector2 used{layout.canvasSize.x * layout.scale, layout.canvasSize.y * layout.scale};
  layout.originPixels = {std::max(0.0f, (window.x - used.x) / 2), std::max(0.0f, (window.y - used.y) / 2)};
  layout.framePixels = {layout.originPixels.x, layout.originPixels.y, used.x, used.y};
  return layout;
}

}  // namespace engine
