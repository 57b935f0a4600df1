#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/CanvasScaler.h"

namespace engine {

// Marks the root of a UI tree and says how it is scaled to the window and where it is drawn among the
// other canvases (higher sortingOrder on top). By default the canvas expands: never smaller than its
// reference size in either direction (see ScaleMode::Expand).
class Canvas : public Component {
 public:
  Vector2 referenceResolution{1280, 800};
  // 0 follows the window's width, 1 its height.
  float matchWidthOrHeight = 0.5f;
  ScaleMode scaleMode = ScaleMode::Expand;
  int sortingOrder = 0;

  CanvasScalerSettings ScalerSettings() const {
    CanvasScalerSettings settings;
    settings.referenceResolution = referenceResolution;
    settings.matchWidthOrHeight = matchWidthOrHeight;
    settings.mode = scaleMode;
    return settings;
  }

  std::string KindName() const override { return "Canvas"; }
};

}  // namespace engine
