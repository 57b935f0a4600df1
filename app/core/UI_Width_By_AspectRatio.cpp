#include "app/core/UI_Width_By_AspectRatio.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/widgets/LayoutElement.h"

namespace Tavol_UI {

void UI_Width_By_AspectRatio::Start() {
  engine::LayoutElement* element = gameObject().GetComponent<engine::LayoutElement>();
  if (element == nullptr) {
    element = &gameObject().AddComponent<engine::LayoutElement>();
  }
  element->minWidth = minWidth;
  element->preferredWidth = maxWidth;
  const engine::Screen* screen = world().services().Find<engine::Screen>();
  const float aspectRatio = screen != nullptr ? screen->AspectRatio() : kDefaultAspectRatio;
  fittedToMinimum_ = aspectRatio <= aspectRatioForMinimunSize;
  // Fitting sets the object's own width to the chosen size, as a content size fitter would.
  rect().sizeDelta.x = fittedToMinimum_ ? minWidth : maxWidth;
}

}  // namespace Tavol_UI
