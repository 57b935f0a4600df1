/*
 * Turns pointer events into click notifications and tints the target graphic to match the button's
 * state. Update reapplies the tint every frame, because a canvas group above can change whether
 * the button is interactable without calling it.
 */
#include "engine/widgets/Button.h"

#include "engine/widgets/CanvasGroup.h"

namespace engine {

void Button::Awake() {
  if (!targetGraphic) targetGraphic = gameObject().GetComponent<Graphic>();
  ApplyTransition();
}

void Button::Update() { ApplyTransition(); }

void Button::SetInteractable(bool interactable) {
  interactable_ = interactable;
  // Drops a held press, so that enabling the button again before the release does not show it
  // pressed.
  if (!interactable) pressed_ = false;
  ApplyTransition();
}

bool Button::IsInteractable() const { return interactable_ && EffectiveInteractable(gameObject()); }

void Button::Click() {
  if (IsInteractable() && isActiveAndEnabled()) onClick.Invoke();
}

void Button::OnPointerDown(PointerEventData& data) {
  pressed_ = IsInteractable();
  ApplyTransition();
  pointerDown.Invoke(data);
}

void Button::OnPointerUp(PointerEventData& data) {
  pressed_ = false;
  ApplyTransition();
  pointerUp.Invoke(data);
}

void Button::OnPointerClick(PointerEventData&) { Click(); }

Graphic* Button::Target() const { return targetGraphic.get(); }

void Button::ApplyTransition() {
  Graphic* target = Target();
  if (target == nullptr || transition != ButtonTransition::ColorTint) return;
  // Tested first: a canvas group can disable the button in mid-press, while pressed_ is still
  // true.
  if (!IsInteractable()) {
    target->transitionTint = colors.disabledColor;
  } else if (pressed_) {
    target->transitionTint = colors.pressedColor;
  } else {
    target->transitionTint = colors.normalColor;
  }
}

}  // namespace engine
