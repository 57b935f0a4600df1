/*
 * Manages two panels that exclude each other, the numeric keys and the answer buttons created for
 * each card. A click passes through ClickKeypadButton or ClickAnswerButton, which drop it while
 * the keypad is blocked and otherwise play a sound and pass the button's object to listeners. The
 * blocked flag covers both panels, while the buttons' own states are changed only on the panel
 * concerned. ClearAnswerButtons has to run between cards, because CreateAnswerButtons appends to
 * the list.
 */
#include "app/viewer/test/KeypadController.h"

#include "app/core/SoundsManager.h"
#include "app/viewer/ViewerWidgets.h"
#include "app/viewer/test/BtnAnswerController.h"
#include "app/viewer/test/BtnKeypadController.h"

namespace Tavol_Visores {

void KeypadController::CreateAnswerButtons(const std::vector<Tavol_Content::BtnAnswerInfo>& list) {
  if (!btnAnswerToInstantiate) return;
  for (const Tavol_Content::BtnAnswerInfo& info : list) {
    engine::GameObject& object = world().Instantiate(btnAnswerToInstantiate, panelTestButtons.get());
    // Sets the scale to 1 whatever the template carries.
    object.rect().localScale = {1, 1, 1};
    auto* button = object.GetComponent<BtnAnswerController>();
    if (button != nullptr) button->SetButtonWithInfo(info);
    // Shown only after its caption is set, which also allows an inactive template.
    object.SetActive(true);
    // A template without the component adds an empty entry, which the loops over this list skip.
    listAnswerButtonsControllers.emplace_back(button);
  }
}

// Filters out empty references, so callers can use each pointer untested, but should not keep them
// past ClearAnswerButtons.
std::vector<BtnAnswerController*> KeypadController::AnswerButtons() const {
  std::vector<BtnAnswerController*> buttons;
  for (const auto& ref : listAnswerButtonsControllers) {
    if (ref) buttons.push_back(ref.get());
  }
  return buttons;
}

// Returns the first key with that value, or null if the keypad has none.
BtnKeypadController* KeypadController::Key(int value) const {
  for (const auto& ref : listKeypadButtons) {
    if (ref && ref->GetValueAsInt() == value) return ref.get();
  }
  return nullptr;
}

void KeypadController::ClearAnswerButtons() {
  for (const auto& ref : listAnswerButtonsControllers) {
    if (ref) {
      // Hidden first, so the button is out of sight whenever the destruction takes effect.
      ref->gameObject().SetActive(false);
      world().Destroy(ref->gameObject());
    }
  }
  listAnswerButtonsControllers.clear();
}

void KeypadController::Block() {
  blocked_ = true;
  // A hidden panel is skipped; its buttons are unblocked when it is next shown.
  if (panelTestButtons && panelTestButtons->activeSelf()) BlockButtonsAnswers();
  if (panelNumericKeypad && panelNumericKeypad->activeSelf()) BlockButtonsKeypad();
}

void KeypadController::Unblock() {
  blocked_ = false;
  if (panelTestButtons && panelTestButtons->activeSelf()) UnblockButtonsAnswers();
  if (panelNumericKeypad && panelNumericKeypad->activeSelf()) UnblockButtonsKeypad();
}

void KeypadController::ShowNumericKeypad() {
  widgets::SetActive(panelNumericKeypad.get(), true);
  widgets::SetActive(panelTestButtons.get(), false);
  // Block and Unblock pass over a hidden panel, so its keys may still hold an old state when it
  // appears.
  UnblockButtonsKeypad();
}

void KeypadController::HideKeypad() {
  widgets::SetActive(panelNumericKeypad.get(), false);
  widgets::SetActive(panelTestButtons.get(), false);
}

void KeypadController::ShowTestButtons() {
  widgets::SetActive(panelNumericKeypad.get(), false);
  widgets::SetActive(panelTestButtons.get(), true);
  UnblockButtonsAnswers();
}

void KeypadController::ShowBackButton() {
  for (const auto& ref : listKeypadButtons) {
    // Only the first undo key found is handled, here and in HideBackButton.
    if (ref && ref->isKeyUndo()) {
      ref->Show();
      return;
    }
  }
}

void KeypadController::HideBackButton() {
  for (const auto& ref : listKeypadButtons) {
    if (ref && ref->isKeyUndo()) {
      ref->Hide();
      return;
    }
  }
}

// The wide zero keys lie over the keys beside the standard one: those go, so that nothing hidden under
// the wide key is drawn or caught by a finger.
void KeypadController::ShowKeysBesideZero(bool comma, bool undo) {
  for (const auto& ref : listKeypadButtons) {
    // The comma is switched both ways, but undo is only ever hidden: a keypad whose undo key was
    // taken away by HideBackButton does not get it back by a change of zero key.
    if (ref && ref->isKeyComa()) widgets::SetActive(&ref->gameObject(), comma);
    if (ref && ref->isKeyUndo() && !undo) ref->Hide();
  }
}

void KeypadController::ShowBtnZeroStandardSize() {
  // Brings back the comma but not an undo key hidden by the triple zero; that takes
  // ShowBackButton.
  ShowKeysBesideZero(true, true);
  widgets::SetActive(btnZero.get(), true);
  widgets::SetActive(btnZeroDoubleSize.get(), false);
  widgets::SetActive(btnZeroTripleSize.get(), false);
}

void KeypadController::ShowBtnZeroDoubleSize() {
  // The double zero covers the comma's place only, so undo stays as it was.
  ShowKeysBesideZero(false, true);
  widgets::SetActive(btnZero.get(), false);
  widgets::SetActive(btnZeroDoubleSize.get(), true);
  widgets::SetActive(btnZeroTripleSize.get(), false);
}

void KeypadController::ShowBtnZeroTripleSize() {
  // The triple zero takes the place of both neighbours, comma and undo.
  ShowKeysBesideZero(false, false);
  widgets::SetActive(btnZero.get(), false);
  widgets::SetActive(btnZeroDoubleSize.get(), false);
  widgets::SetActive(btnZeroTripleSize.get(), true);
}

void KeypadController::BlockButtonsAnswers() {
  for (BtnAnswerController* b : AnswerButtons()) b->Block();
}
void KeypadController::BlockButtonsKeypad() {
  for (const auto& ref : listKeypadButtons) {
    if (ref) ref->Block();
  }
}
void KeypadController::UnblockButtonsAnswers() {
  for (BtnAnswerController* b : AnswerButtons()) b->Unblock();
}
void KeypadController::UnblockButtonsKeypad() {
  for (const auto& ref : listKeypadButtons) {
    if (ref) ref->Unblock();
  }
}

void KeypadController::ClickKeypadButton(BtnKeypadController& button) {
  // Tested before anything else, so a blocked key gives neither sound nor event.
  if (blocked_) return;
  // Without a sounds manager the click still reaches the listeners.
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance())
    sounds->PlaySound(Tavol_Sounds::TSound::CLICK_KEYPAD, 0);
  eventOnKeyPressed.Invoke(&button.gameObject());
}

void KeypadController::ClickAnswerButton(BtnAnswerController& button) {
  if (blocked_) return;
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance())
    sounds->PlaySound(Tavol_Sounds::TSound::CLICK_KEYPAD, 0);
  // Listeners get the object, not the id, and read the answer from its BtnAnswerController.
  eventOnBtnAnswerPressed.Invoke(&button.gameObject());
}

}  // namespace Tavol_Visores
