#include "engine/render/SafeAreaFitter.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"

namespace engine {

void SafeAreaFitter::Apply() {
  Vector2 anchorMin{0, 0};
  Vector2 anchorMax{1, 1};
  if (const Screen* screen = world().services().Find<Screen>()) screen->SafeAreaAnchors(anchorMin, anchorMax);
  RectTransform& r = rect();
  r.anchorMin = anchorMin;
  r.anchorMax = anchorMax;
  r.sizeDelta = {0, 0};
  r.anchoredPosition = {0, 0};
}

}  // namespace engine
