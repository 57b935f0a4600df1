/*
 * Keeps a button's selected flag and its highlight in step, and turns a click into an event
 * carrying the button's id. A click only selects; unmarking another button is left to the
 * listener.
 */
#include "app/viewer/buttons/SelectionButtonItemController.h"

#include "app/viewer/ViewerWidgets.h"

namespace Tavol_Visores {

void SelectionButtonItemController::InitWithInfo(const Tavol_Content::SelectionButtonItemInfo& info) {
  info_ = info;
  widgets::SetText(itemText.get(), info.texto);
  ShowAsNotSelected();
}

void SelectionButtonItemController::ShowAsSelected() {
  selected_ = true;
  widgets::SetActive(imgSelected.get(), true);
}

void SelectionButtonItemController::ShowAsNotSelected() {
  selected_ = false;
  widgets::SetActive(imgSelected.get(), false);
}

void SelectionButtonItemController::Click() {
  if (blocked_) return;
  // Marked before the event goes out, so a listener looking for the previous selection has to skip
  // this id.
  ShowAsSelected();
  eventOnButtonClicked.Invoke(info_.id);
}

}  // namespace Tavol_Visores
