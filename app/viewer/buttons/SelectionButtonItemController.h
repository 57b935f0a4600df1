/*
 * Declares a clickable text button with its own content, selection mark and block flag.
 * InitWithInfo has to run before the first click, because the event carries the id stored there.
 */
#pragma once

#include <string>

#include "app/content/FichaSelectionWithButtons_SO.h"
#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace Tavol_Visores {

// One text button of a selection-with-buttons card.
class SelectionButtonItemController : public engine::Behaviour {
 public:
  ObjectRef imgSelected;
  ObjectRef itemText;
  engine::Event<std::string> eventOnButtonClicked;

  void InitWithInfo(const Tavol_Content::SelectionButtonItemInfo& info);
  const std::string& GetId() const { return info_.id; }
  const std::string& GetText() const { return info_.texto; }
  bool IsSelected() const { return selected_; }
  void ShowAsSelected();
  void ShowAsNotSelected();
  // One-way: no method of the class clears the flag, not even InitWithInfo, so a blocked button
  // stays blocked for its lifetime.
  void Block() { blocked_ = true; }
  bool blocked() const { return blocked_; }
  void Click();
  std::string KindName() const override { return "SelectionButtonItemController"; }

 private:
  Tavol_Content::SelectionButtonItemInfo info_;
  bool selected_ = false;
  bool blocked_ = false;
};

}  // namespace Tavol_Visores
