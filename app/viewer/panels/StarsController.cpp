/*
 * Builds the row of stars and prizes and moves it forward as cards are played. EnableNextStar
 * picks the first pending item: a failure marks it at once, while a success sends the animated
 * star there, and the item is marked only when the arrival event comes back. That arrival also
 * raises eventRegaloGet if a prize comes next, but the prize itself changes only through
 * SetPrizeAsCompleted. The order of listItemsAtPanel drives all of this.
 */
#include "app/viewer/panels/StarsController.h"

#include "app/viewer/ViewerWidgets.h"
#include "app/viewer/panels/PrizeController.h"
#include "app/viewer/panels/StarController.h"

namespace Tavol_Visores {

namespace {
// Searches by dynamic_cast because the interface is not itself a component type. Gives null for a
// missing object or one without an item.
IItemAtStarsPanel* ItemOf(engine::GameObject* object) {
  if (object == nullptr) return nullptr;
  for (const auto& component : object->components()) {
    if (auto* item = dynamic_cast<IItemAtStarsPanel*>(component.get())) return item;
  }
  return nullptr;
}
}  // namespace

void StarsController::Awake() {
  if (robotMode) widgets::SetLayoutSpacing(trPanelContainer.get(), 1);
  if (animatedStarController) {
    flightConnection_ = animatedStarController->OnAnimatedStarMovedToDestination.Connect(
        [this](engine::GameObject* star) { OnAnimatedStarMovedToDestination(star); });
  }
}

// The connected lambda captures this, so it must not outlive the controller.
void StarsController::OnDestroy() { flightConnection_.Disconnect(); }

void StarsController::SetWithItems(const std::vector<ItemAtStarsPanelInfo>& items) {
  engine::GameObject* row = trPanelContainer ? trPanelContainer.get() : &gameObject();
  for (const ItemAtStarsPanelInfo& info : items) {
    const engine::Prefab& prefab =
        info.type == ItemAtStarsPanelType::Star ? starToInstantiate : prizeToInstantiate;
    // An entry without a prefab is skipped, so the row can be shorter than the list passed in.
    if (!prefab) continue;
    engine::GameObject& object = world().Instantiate(prefab, row);
    object.SetActive(true);
    if (info.type == ItemAtStarsPanelType::Prize) {
      if (auto* prize = object.GetComponent<PrizeController>()) prize->RegaloInfo = info.regaloInfo;
    }
    if (IItemAtStarsPanel* item = ItemOf(&object)) item->Init(info.completed);
    // Items are appended and earlier ones stay, so a second call makes the row longer.
    listItemsAtPanel.emplace_back(&object);
  }
}

std::vector<IItemAtStarsPanel*> StarsController::Items() const {
  std::vector<IItemAtStarsPanel*> items;
  for (const ObjectRef& ref : listItemsAtPanel) items.push_back(ItemOf(ref.get()));
  return items;
}

std::vector<engine::GameObject*> StarsController::ItemObjects() const {
  std::vector<engine::GameObject*> objects;
  for (const ObjectRef& ref : listItemsAtPanel) objects.push_back(ref.get());
  return objects;
}

engine::Task StarsController::ShowEnabledStars() {
  for (std::size_t i = 0; i < listItemsAtPanel.size(); ++i) {
    IItemAtStarsPanel* item = ItemOf(listItemsAtPanel[i].get());
    // Stops at the first item not completed: for done, done, pending, done, only the first two
    // light up.
    if (item == nullptr || !item->Completed()) break;
    item->EnableWithEffect();
    co_await engine::WaitForSeconds(kTimeBetweenStars);
  }
}

void StarsController::EnableNextStar(bool success) {
  for (const ObjectRef& ref : listItemsAtPanel) {
    IItemAtStarsPanel* item = ItemOf(ref.get());
    // Failed stars are completed as well and get skipped. With success, failed, pending, the third
    // item is chosen.
    if (item == nullptr || item->Completed()) continue;
    auto* star = dynamic_cast<StarController*>(item);
    if (star == nullptr) return;  // the first pending item is the prize: nothing to light
    if (success) {
      // The star stays pending during the flight; OnAnimatedStarMovedToDestination completes it on
      // landing.
      if (animatedStarController) animatedStarController->MoveToPosition(*ref.get());
    } else {
      star->SetAsFailed();
    }
    return;
  }
}

void StarsController::OnAnimatedStarMovedToDestination(engine::GameObject* starObject) {
  for (std::size_t i = 0; i < listItemsAtPanel.size(); ++i) {
    // The null test matters because an entry whose object is gone also reads as null and would
    // otherwise match a lost destination.
    if (listItemsAtPanel[i].get() != starObject || starObject == nullptr) continue;
    if (IItemAtStarsPanel* item = ItemOf(starObject)) item->SetAsSuccess();
    widgets::PlayAudio(audioSourceShowStar.get());
    // In a row of star, star, prize, landing on index 1 announces the prize at index 2, while
    // landing on index 0 announces nothing.
    if (i + 1 < listItemsAtPanel.size()) {
      if (auto* prize =
              listItemsAtPanel[i + 1] ? listItemsAtPanel[i + 1]->GetComponent<PrizeController>() : nullptr) {
        eventRegaloGet.Invoke(prize->RegaloInfo);
      }
    }
    return;
  }
}

void StarsController::SetPrizeAsCompleted(const std::shared_ptr<const Tavol_Content::Regalo_SO>& regalo) {
  for (const ObjectRef& ref : listItemsAtPanel) {
    if (!ref) continue;
    // Compares pointers, so it must be the same prize object that was given to SetWithItems, not
    // an equal copy.
    if (auto* prize = ref->GetComponent<PrizeController>(); prize != nullptr && prize->RegaloInfo == regalo) {
      prize->SetAsSuccess();
    }
  }
}

engine::Task StarsController::DisableAllStarsAfterDelay(float delay) {
  co_await engine::WaitForSeconds(delay);
  // Counts down without wrapping the unsigned index: size 3 visits 2, 1, 0 and an empty row visits
  // nothing.
  for (std::size_t i = listItemsAtPanel.size(); i-- > 0;) {
    auto* star = listItemsAtPanel[i] ? listItemsAtPanel[i]->GetComponent<StarController>() : nullptr;
    // Prizes and pending stars are passed over without a pause, so the wait comes only after a
    // star that was switched off.
    if (star == nullptr || !star->Completed()) continue;
    star->SetAsDisabled();
    co_await engine::WaitForSeconds(kTimeBetweenDisabledStars);
  }
}

}  // namespace Tavol_Visores
