/*
 * Pins the object's rect to part of its parent by rewriting its anchors from the Screen service's
 * fractions on every call, keeping no result in between.
 */
#include "engine/render/SafeAreaFitter.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"

namespace engine {

void SafeAreaFitter::Apply() {
  // Without a Screen these values stand: SafeArea fills the parent, and a strip's anchors meet on
  // one axis, leaving it no area.
  Vector2 safeMin{0, 0};
  Vector2 safeMax{1, 1};
  if (const Screen* screen = world().services().Find<Screen>()) {
    // The strips cover the insets only, not the room beyond the layout's frame.
    if (fit == Fit::SafeArea)
      screen->SafeAreaAnchors(safeMin, safeMax);
    else
      screen->InsetAreaAnchors(safeMin, safeMax);
  }
  Vector2 anchorMin = safeMin;
  Vector2 anchorMax = safeMax;
  switch (fit) {
    case Fit::SafeArea:
      break;
    case Fit::LeftInset:
      anchorMin = {0, 0};
      anchorMax = {safeMin.x, 1};
      break;
    case Fit::RightInset:
      anchorMin = {safeMax.x, 0};
      anchorMax = {1, 1};
      break;
    case Fit::TopInset:
      // Anchor y grows upwards: with safeMax.y at 0.9 the strip takes the top tenth.
      anchorMin = {0, safeMax.y};
      anchorMax = {1, 1};
      break;
    case Fit::BottomInset:
      anchorMin = {0, 0};
      anchorMax = {1, safeMin.y};
      break;
  }
  RectTransform& r = rect();
  r.anchorMin = anchorMin;
  r.anchorMax = anchorMax;
  r.sizeDelta = {0, 0};
  r.anchoredPosition = {0, 0};
}

}  // namespace engine
