/*
 * Swaps a button's picture and shifts its content as the pointer goes down and up. The pointer
 * handlers check blocked_ and then call SetDown or SetUp, which can also be called directly and do
 * not check it.
 */
#include "app/core/UI_Button_Two_States.h"

#include "engine/widgets/Button.h"
#include "engine/widgets/Image.h"

namespace Tavol_UI {

void UI_Button_Two_States::Awake() {
  status = tStatus::UP;
  if (!image) {
    image = gameObject().GetComponent<engine::Image>();
  }
  if (engine::Button* button = gameObject().GetComponent<engine::Button>()) {
    downConnection_ = button->pointerDown.Connect([this](engine::PointerEventData&) { OnPointerDown(); });
    upConnection_ = button->pointerUp.Connect([this](engine::PointerEventData&) { OnPointerUp(); });
  }
}

void UI_Button_Two_States::OnPointerDown() {
  if (!blocked_) {
    SetDown();
  }
}

void UI_Button_Two_States::OnPointerUp() {
  // A button blocked while held still comes back up.
  if (!blocked_ || status == tStatus::DOWN) {
    SetUp();
  }
}

void UI_Button_Two_States::SetDown() {
  status = tStatus::DOWN;
  ShowSprite(sprDown);
  // The shift is relative: an item at (10, 5) goes to (12, 3), and SetUp brings it back to (10,
  // 5). Calls to SetDown and SetUp must therefore alternate, or the items drift.
  MoveItems(kPressOffset, -kPressOffset);
}

void UI_Button_Two_States::SetUp() {
  status = tStatus::UP;
  ShowSprite(sprUp);
  MoveItems(-kPressOffset, kPressOffset);
}

void UI_Button_Two_States::Reset() { ShowSprite(sprUp); }

void UI_Button_Two_States::ShowSprite(const engine::SpriteHandle& sprite) {
  engine::Image* target = image.get();
  if (target == nullptr) {
    return;
  }
  target->SetSprite(sprite);
  // Done after the sprite is set, since the native size comes from the sprite being shown.
  if (setToNativeSize) {
    target->SetNativeSize();
  }
}

void UI_Button_Two_States::MoveItems(float dx, float dy) {
  for (const engine::WeakRef<engine::GameObject>& item : itemsToMove) {
    if (engine::GameObject* object = item.get()) {
      object->rect().anchoredPosition.x += dx;
      object->rect().anchoredPosition.y += dy;
    }
  }
}

}  // namespace Tavol_UI
