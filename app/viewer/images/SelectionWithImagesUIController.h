/*
 * Declares the controller for a row of picture items, built from a list of item infos and
 * addressed by item id. Outcomes are shown per id, and clicks can reach other code as an id
 * through the string event. The narrations can be awaited as a task or driven by the start and
 * stop calls, with a task handle kept as a member.
 */
#pragma once

#include <string>
#include <vector>

#include "app/content/FichaSelectionWithImages_SO.h"
#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace Tavol_Visores {

// A forward declaration is enough because this header uses the item class only through pointers.
class SelectionImageItemController;

// The view of a selection-with-images card: a row of picture items, read aloud one after another once.
class SelectionWithImagesUIController : public engine::Behaviour {
 public:
  static constexpr float kPauseBetweenItemNarrations = 0.3f;

  ObjectRef trContainerSelectionItemsWithImage;
  engine::Prefab selectionItemWithImageToInstantiate;
  engine::Event<std::string> eventOnSelectionWithImageClicked;
  bool cancelAutomaticNarrations = false;

  std::vector<engine::GameObject*> Init(const std::vector<Tavol_Content::SelectionImageItemInfo>& items);
  void Clear();
  void ShowItemAsSuccess(const std::string& idItem);
  void ShowItemAsFailed(const std::string& idItem);
  engine::Task PlaySelectionItemsNarrations();
  void StartSelectionItemsNarrations();
  void StopSelectionItemsNarrations();
  void UnselectCurrentSelectedItem(const std::string& idItem);
  void StopOtherItemNarrations(SelectionImageItemController* item);
  void OnSelectionImageClicked(const std::string& idItem);
  void OnSelectionItemNarrationClicked(SelectionImageItemController* item);
  std::vector<SelectionImageItemController*> Items() const;
  std::string KindName() const override { return "SelectionWithImagesUIController"; }

 private:
  SelectionImageItemController* FirstWithId(const std::string& idItem) const;
  // Weak entries: an item's object can be gone, so check each one before use.
  std::vector<ObjectRef> listSelectionItemWithImage;
  std::vector<engine::EventConnection> connections_;
  engine::TaskHandle reading_;
};

}  // namespace Tavol_Visores
