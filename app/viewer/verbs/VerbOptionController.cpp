/*
 * Creates the word buttons of one option and keeps at most one of them selected by clicks. A press
 * reaches OnVerbButtonClicked, which frees the earlier choice, selects the new one and then tells
 * the layout. No separate field holds the choice: selected, right and wrong words are found by
 * searching the buttons for their status.
 */
#include "app/viewer/verbs/VerbOptionController.h"

#include "app/core/TextCase.h"
#include "app/viewer/ViewerWidgets.h"

namespace Tavol_Visores {

void VerbOptionController::InitWithInfo(const VerbOptionInfo& info) {
  info_ = info;
  widgets::SetText(txtNumOrder.get(), std::to_string(info.numOrder));
  widgets::SetText(txtTitle.get(), Tavol_Utils::ToUpperText(info.title));
  // Without a button prefab the option still shows its number and title, but has no words to
  // choose.
  if (!buttonToInstantiate) return;
  for (const VerbButtonInfo& buttonInfo : info.listButtonsInfo) {
    engine::GameObject& object = world().Instantiate(buttonToInstantiate, containerButtons.get());
    auto* button = object.GetComponent<VerbButtonController>();
    if (button != nullptr) {
      button->styles = styles;
      button->SetWithInfo(buttonInfo);
      connections_.push_back(button->eventOnVerbButtonClicked.Connect(
          [this](VerbButtonController* b) { OnVerbButtonClicked(b); }));
    }
    object.rect().localScale = {1, 1, 1};
    object.SetActive(true);
    listButtonControllers.emplace_back(button);
  }
}

std::vector<VerbButtonController*> VerbOptionController::Buttons() const {
  std::vector<VerbButtonController*> buttons;
  for (const auto& ref : listButtonControllers) {
    if (ref) buttons.push_back(ref.get());
  }
  return buttons;
}

VerbButtonController* VerbOptionController::FirstWith(TVerbButtonStatus status) const {
  // Takes the first match in creation order, which is enough while only one button has the status
  // searched for.
  for (VerbButtonController* b : Buttons()) {
    if (b->status() == status) return b;
  }
  return nullptr;
}

bool VerbOptionController::IsReadyToCheck() const {
  // A solved option has no SELECTED button any more, only a SUCCESS one, so both count; otherwise
  // a second check could never be offered.
  return FirstWith(TVerbButtonStatus::SELECTED) != nullptr ||
         FirstWith(TVerbButtonStatus::SUCCESS) != nullptr;
}

void VerbOptionController::ClearButtons() {
  connections_.clear();
  for (VerbButtonController* b : Buttons()) {
    b->gameObject().SetActive(false);
    world().Destroy(b->gameObject());
  }
  listButtonControllers.clear();
}

void VerbOptionController::BlockButtons() {
  for (VerbButtonController* b : Buttons()) b->Block();
}

VerbButtonController* VerbOptionController::GetButtonSelected() const {
  return FirstWith(TVerbButtonStatus::SELECTED);
}
VerbButtonController* VerbOptionController::GetButtonSuccess() const {
  return FirstWith(TVerbButtonStatus::SUCCESS);
}
VerbButtonController* VerbOptionController::GetButtonFailed() const {
  return FirstWith(TVerbButtonStatus::ERROR);
}

void VerbOptionController::SetButtonSelectedAsSuccess() {
  if (auto* b = GetButtonSelected()) SetButtonAsSuccess(*b);
}

void VerbOptionController::SetButtonSelectedAsFailed() {
  if (auto* b = GetButtonSelected()) SetButtonAsFailed(*b);
}

void VerbOptionController::OnVerbButtonClicked(VerbButtonController* button) {
  if (button == nullptr || GetButtonSelected() == button) return;
  // The old choice is freed before the new one is marked, because GetButtonSelected returns the
  // first match and could otherwise find the new button.
  if (auto* selected = GetButtonSelected()) SetButtonAsUnselected(*selected);
  if (auto* failed = GetButtonFailed()) SetButtonAsUnselected(*failed);
  SetButtonAsSelected(*button);
  // Raised last, since the layout reads the button states in its handler and must find the new
  // choice.
  eventOnVerbButtonClicked.Invoke();
}

}  // namespace Tavol_Visores
