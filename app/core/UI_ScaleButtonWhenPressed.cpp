/*
 * Sets its own rect to scaleForButtonDown when the button reports a pointer down, and back when it
 * reports the pointer up.
 */
#include "app/core/UI_ScaleButtonWhenPressed.h"

#include "engine/core/GameObject.h"
#include "engine/widgets/Button.h"

namespace Tavol_UI {

void UI_ScaleButtonWhenPressed::Awake() {
  if (engine::Button* button = gameObject().GetComponent<engine::Button>()) {
    downConnection_ = button->pointerDown.Connect([this](engine::PointerEventData&) { OnPointerDown(); });
    upConnection_ = button->pointerUp.Connect([this](engine::PointerEventData&) { OnPointerUp(); });
  }
}

void UI_ScaleButtonWhenPressed::OnPointerDown() { rect().localScale = scaleForButtonDown; }

// The release goes to a fixed scale of 1, not to the scale held before the press.
void UI_ScaleButtonWhenPressed::OnPointerUp() { rect().localScale = {1, 1, 1}; }

}  // namespace Tavol_UI
