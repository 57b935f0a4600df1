/*
 * Declares the view that turns a list of button infos into objects on screen and reports the
 * chosen one by id. Init is called for each card and Clear before the next. The success indicator
 * is held weakly and may be absent, in which case showing a result does nothing.
 */
#pragma once

#include <string>
#include <vector>

#include "app/content/FichaSelectionWithButtons_SO.h"
#include "app/viewer/ViewerEffects.h"
#include "app/viewer/framework/FichaAssets.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace Tavol_Visores {

class SuccessIndicatorController;
class SelectionButtonItemController;

// The view of a selection-with-buttons card: the main picture and a row of text buttons, one marked.
class SelectionWithButtonsUIController : public engine::Behaviour {
 public:
  ObjectRef imgMainSelectionWithButtons;
  ObjectRef trContainerSelectionItemsWithButtons;
  engine::WeakRef<SuccessIndicatorController> successIndicatorController;
  engine::Prefab selectionButtonToInstantiate;
  engine::Event<std::string> eventOnSelectionButtonClicked;

  // The returned objects stay under this view's control and are destroyed in Clear, so the plain
  // pointers must not be used after that.
  std::vector<engine::GameObject*> Init(
      SpriteRef sprMainImage, const std::vector<Tavol_Content::SelectionButtonItemInfo>& listButtons);
  void Clear();
  void ShowSuccess();
  void ShowFailure();
  void OnSelectionButtonClicked(const std::string& idItem);
  // Looked up afresh on each call, so destroyed buttons drop out of the result.
  std::vector<SelectionButtonItemController*> Buttons() const;
  std::string KindName() const override { return "SelectionWithButtonsUIController"; }

 private:
  std::vector<ObjectRef> listSelectionItemButtons;
  std::vector<engine::EventConnection> connections_;
};

}  // namespace Tavol_Visores
