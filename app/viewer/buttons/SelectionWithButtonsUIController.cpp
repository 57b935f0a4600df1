/*
 * Builds the row of buttons from a prefab, relays their clicks and keeps a single one marked. Init
 * creates and connects the buttons, a click travels from the button through
 * OnSelectionButtonClicked to this view's own event, and Clear undoes it all. Init appends to the
 * lists without emptying them, so Clear has to run between two cards.
 */
#include "app/viewer/buttons/SelectionWithButtonsUIController.h"

#include "app/viewer/ViewerWidgets.h"
#include "app/viewer/buttons/SelectionButtonItemController.h"
#include "app/viewer/panels/SuccessIndicatorController.h"

namespace Tavol_Visores {

std::vector<engine::GameObject*> SelectionWithButtonsUIController::Init(
    SpriteRef sprMainImage, const std::vector<Tavol_Content::SelectionButtonItemInfo>& listButtons) {
  SetSprite(imgMainSelectionWithButtons.get(), sprMainImage);
  std::vector<engine::GameObject*> created;
  // Without a prefab the picture is still set and the returned list is empty.
  if (!selectionButtonToInstantiate) return created;
  for (const Tavol_Content::SelectionButtonItemInfo& info : listButtons) {
    engine::GameObject& object =
        world().Instantiate(selectionButtonToInstantiate, trContainerSelectionItemsWithButtons.get());
    object.rect().localScale = {1, 1, 1};
    object.SetActive(true);
    if (auto* button = object.GetComponent<SelectionButtonItemController>()) {
      button->InitWithInfo(info);
      connections_.push_back(button->eventOnButtonClicked.Connect(
          [this](const std::string& id) { OnSelectionButtonClicked(id); }));
    }
    // Recorded even when the object has no button component, so that Clear destroys it too;
    // Buttons() leaves it out.
    listSelectionItemButtons.emplace_back(&object);
    created.push_back(&object);
  }
  return created;
}

std::vector<SelectionButtonItemController*> SelectionWithButtonsUIController::Buttons() const {
  std::vector<SelectionButtonItemController*> buttons;
  for (const ObjectRef& ref : listSelectionItemButtons) {
    if (ref) {
      if (auto* b = ref->GetComponent<SelectionButtonItemController>()) buttons.push_back(b);
    }
  }
  return buttons;
}

void SelectionWithButtonsUIController::Clear() {
  // Connections go first, so no click can reach this view from a button that is being removed.
  connections_.clear();
  for (const ObjectRef& ref : listSelectionItemButtons) {
    if (ref) {
      ref->SetActive(false);
      world().Destroy(*ref);
    }
  }
  listSelectionItemButtons.clear();
  if (auto* indicator = successIndicatorController.get()) indicator->Hide();
}

void SelectionWithButtonsUIController::ShowSuccess() {
  if (auto* indicator = successIndicatorController.get()) indicator->Show(true);
}

void SelectionWithButtonsUIController::ShowFailure() {
  if (auto* indicator = successIndicatorController.get()) indicator->Show(false);
}

void SelectionWithButtonsUIController::OnSelectionButtonClicked(const std::string& idItem) {
  for (SelectionButtonItemController* button : Buttons()) {
    // With A marked and B clicked, B has already marked itself, so the id test passes over B and A
    // is unmarked. The loop can stop there because at most one older mark exists.
    if (button->IsSelected() && button->GetId() != idItem) {
      button->ShowAsNotSelected();
      break;
    }
  }
  // Raised after the old mark is gone, so listeners already see the new selection alone.
  eventOnSelectionButtonClicked.Invoke(idItem);
}

}  // namespace Tavol_Visores
