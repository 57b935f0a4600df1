#pragma once

#include "engine/core/Math.h"
#include "engine/render/CanvasScaler.h"

namespace engine {

// The screen as the UI sees it: the window's size in pixels, the canvas scaler and its layout, and the
// safe area (the part free of notches and rounded corners). Reached through World::services().
// Desktop windows have no notches, so the safe area is the whole window unless insets are set (a device
// port, or a test).
class Screen {
 public:
  struct Insets {
    float left = 0, top = 0, right = 0, bottom = 0;
  };

  explicit Screen(CanvasScalerSettings scaler = {}, Vector2 windowSize = {1280, 800});

  void SetWindowSize(Vector2 windowSize);
  void SetScaler(const CanvasScalerSettings& scaler);
  void SetSafeAreaInsets(Insets insets) { insets_ = insets; }

  Vector2 windowSize() const { return layout_.windowSize; }
  float AspectRatio() const;
  const CanvasScalerSettings& scaler() const { return scaler_; }
  const CanvasLayout& layout() const { return layout_; }
  // Window pixels per canvas unit (the canvas's scale factor).
  float scaleFactor() const { return layout_.scale; }
  Vector2 canvasSize() const { return layout_.canvasSize; }

  const Insets& safeAreaInsets() const { return insets_; }
  // In window pixels: x, y of the top-left corner, then width and height. Within the layout's frame.
  Rect SafeAreaPixels() const;
  // The safe area as fractions of the canvas (0..1, y up): ready to use as a rectangle's anchors.
  void SafeAreaAnchors(Vector2& anchorMin, Vector2& anchorMax) const;
  // The window less its insets alone (not narrowed to the layout's frame), in pixels and as anchors: what
  // the notch strips leave free.
  Rect InsetAreaPixels() const;
  void InsetAreaAnchors(Vector2& anchorMin, Vector2& anchorMax) const;

 private:
  CanvasScalerSettings scaler_;
  CanvasLayout layout_;
  Insets insets_;

  void AnchorsOf(const Rect& pixels, Vector2& anchorMin, Vector2& anchorMax) const;
};

}  // namespace engine
