/*
 * Builds the row of picture items and coordinates them: one selection at a time, one narration at
 * a time, and an automatic reading from first to last. Item events come in here, where the other
 * items are adjusted before a selection is passed on. The flag cancelAutomaticNarrations ends the
 * reading as soon as the user acts, and Clear resets it for the next card.
 */
#include "app/viewer/images/SelectionWithImagesUIController.h"

#include "app/viewer/images/SelectionImageItemController.h"

namespace Tavol_Visores {

std::vector<engine::GameObject*> SelectionWithImagesUIController::Init(
    const std::vector<Tavol_Content::SelectionImageItemInfo>& items) {
  std::vector<engine::GameObject*> created;
  // Without a template the result is empty, and the card simply has no items.
  if (!selectionItemWithImageToInstantiate) return created;
  for (const Tavol_Content::SelectionImageItemInfo& info : items) {
    engine::GameObject& object =
        world().Instantiate(selectionItemWithImageToInstantiate, trContainerSelectionItemsWithImage.get());
    object.rect().localScale = {1, 1, 1};
    object.SetActive(true);
    if (auto* item = object.GetComponent<SelectionImageItemController>()) {
      item->InitWithInfo(info);
      connections_.push_back(
          item->eventOnItemClicked.Connect([this](const std::string& id) { OnSelectionImageClicked(id); }));
      connections_.push_back(item->eventOnNarrationClicked.Connect(
          [this](SelectionImageItemController* clicked) { OnSelectionItemNarrationClicked(clicked); }));
    }
    // Items are appended, so Clear has to run between cards or the old ones would stay in the row.
    listSelectionItemWithImage.emplace_back(&object);
    created.push_back(&object);
  }
  return created;
}

std::vector<SelectionImageItemController*> SelectionWithImagesUIController::Items() const {
  std::vector<SelectionImageItemController*> items;
  for (const ObjectRef& ref : listSelectionItemWithImage) {
    if (ref) {
      if (auto* item = ref->GetComponent<SelectionImageItemController>()) items.push_back(item);
    }
  }
  return items;
}

// If two items share an id, the earlier one in the row is returned.
SelectionImageItemController* SelectionWithImagesUIController::FirstWithId(const std::string& idItem) const {
  for (SelectionImageItemController* item : Items()) {
    if (item->GetId() == idItem) return item;
  }
  return nullptr;
}

void SelectionWithImagesUIController::Clear() {
  // The reading is stopped before its items are destroyed, so it does not move on to the next item
  // during the teardown.
  StopTask(reading_);
  connections_.clear();
  for (const ObjectRef& ref : listSelectionItemWithImage) {
    if (ref) {
      // Hides the item at once, whenever the destruction itself takes effect.
      ref->SetActive(false);
      world().Destroy(*ref);
    }
  }
  listSelectionItemWithImage.clear();
  cancelAutomaticNarrations = false;
}

void SelectionWithImagesUIController::ShowItemAsSuccess(const std::string& idItem) {
  if (auto* item = FirstWithId(idItem)) item->ShowAsSuccess();
}

void SelectionWithImagesUIController::ShowItemAsFailed(const std::string& idItem) {
  if (auto* item = FirstWithId(idItem)) item->ShowAsFailed();
}

// Reads the items in order with a pause after each. An item already played or playing ends the
// whole reading instead of being skipped, so a second run stops at the first item. If the user
// presses the third item's button during the first, the first is stopped and becomes PLAYED, the
// wait and the pause end, and the second item then finds the flag set.
engine::Task SelectionWithImagesUIController::PlaySelectionItemsNarrations() {
  const std::vector<ObjectRef> items = listSelectionItemWithImage;
  for (const ObjectRef& ref : items) {
    auto* item = ref ? ref->GetComponent<SelectionImageItemController>() : nullptr;
    if (item == nullptr) co_return;
    if (item->IsNarrationPlayed() || item->IsNarrationPlaying() || cancelAutomaticNarrations) co_return;
    item->StartItemNarration();
    std::function<bool()> played = [ref] {
      auto* i = ref ? ref->GetComponent<SelectionImageItemController>() : nullptr;
      // A destroyed item counts as played, so the wait cannot hang on it.
      return i == nullptr || i->IsNarrationPlayed();
    };
    co_await engine::WaitUntil(played);
    co_await engine::WaitForSeconds(kPauseBetweenItemNarrations);
  }
  cancelAutomaticNarrations = true;
}

void SelectionWithImagesUIController::StartSelectionItemsNarrations() {
  StopTask(reading_);
  reading_ = StartTask(PlaySelectionItemsNarrations());
}

void SelectionWithImagesUIController::StopSelectionItemsNarrations() {
  // Must come before the items are stopped: stopping one marks it PLAYED, which a live reading
  // would take as the cue to go on to the next.
  StopTask(reading_);
  for (SelectionImageItemController* item : Items()) {
    if (item->IsNarrationPlaying()) item->StopNarration();
  }
}

void SelectionWithImagesUIController::UnselectCurrentSelectedItem(const std::string& idItem) {
  for (SelectionImageItemController* item : Items()) {
    // The clicked item is already marked selected, so its id is spared. One match is enough
    // because every earlier click cleared its predecessor. This relies on distinct ids; two items
    // sharing one would both stay selected.
    if (item->IsSelected() && item->GetId() != idItem) {
      item->ShowAsNotSelected();
      return;
    }
  }
}

void SelectionWithImagesUIController::StopOtherItemNarrations(SelectionImageItemController* clicked) {
  for (SelectionImageItemController* item : Items()) {
    if (item != clicked && item->IsNarrationPlaying()) item->StopNarration();
  }
}

void SelectionWithImagesUIController::OnSelectionImageClicked(const std::string& idItem) {
  // Runs before the event, so listeners see a single selected item. The narration now sounding is
  // allowed to finish; the flag only keeps the next one from starting.
  UnselectCurrentSelectedItem(idItem);
  cancelAutomaticNarrations = true;
  eventOnSelectionWithImageClicked.Invoke(idItem);
}

void SelectionWithImagesUIController::OnSelectionItemNarrationClicked(SelectionImageItemController* item) {
  // The flag is set before the others are stopped, so the reading released by that stop finds it
  // and ends.
  cancelAutomaticNarrations = true;
  StopOtherItemNarrations(item);
}

}  // namespace Tavol_Visores
