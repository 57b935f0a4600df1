/*
 * Switches a button's overlay picture on and off from its pointer events, with every change going
 * through SetPressed.
 */
#include "app/content/DownloadButtonLook.h"

#include "engine/widgets/Button.h"

namespace Tavol_Assets {

void DownloadButtonLook::Awake() {
  // Done before the button lookup, so the overlay starts hidden even without a Button.
  SetPressed(false);
  auto* button = gameObject().GetComponent<engine::Button>();
  if (button == nullptr) return;
  // The connections live on this component, which lives on the button's own object.
  down_ = button->pointerDown.Connect([this](engine::PointerEventData&) { SetPressed(true); });
  up_ = button->pointerUp.Connect([this](engine::PointerEventData&) { SetPressed(false); });
}

// A button disabled while held may get no pointer-up, which would leave the overlay showing.
void DownloadButtonLook::OnDisable() { SetPressed(false); }

void DownloadButtonLook::SetPressed(bool pressed) {
  if (engine::GameObject* look = pressedLook.get()) look->SetActive(pressed);
}

bool DownloadButtonLook::ShowsPressed() const {
  const engine::GameObject* look = pressedLook.get();
  return look != nullptr && look->activeSelf();
}

}  // namespace Tavol_Assets
