/*
 * Declares one question of a verb card and its words. The state of the question is read from its
 * buttons each time, so IsOptionSolved and IsReadyToCheck cannot disagree with what the buttons
 * hold. The layout sets the styles, calls InitWithInfo once and listens to the click event.
 */
#pragma once

#include <vector>

#include "app/viewer/ViewerEffects.h"
#include "app/viewer/verbs/VerbButtonController.h"
#include "app/viewer/verbs/VerbTypes.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace Tavol_Visores {

// One numbered question of a verb card with its row of word buttons; one word is chosen.
class VerbOptionController : public engine::Behaviour {
 public:
  ObjectRef containerButtons;
  engine::Prefab buttonToInstantiate;
  ObjectRef txtNumOrder;
  ObjectRef txtTitle;
  std::shared_ptr<const std::vector<VerbButtonLook>> styles;
  // Carries no argument; the listener asks the options themselves for their state.
  engine::Event<> eventOnVerbButtonClicked;

  void InitWithInfo(const VerbOptionInfo& info);
  int GetIdOption() const { return info_.id; }
  bool IsReadyToCheck() const;
  void ClearButtons();
  void BlockButtons();
  // Rests on the SUCCESS mark, which CheckSolution sets only after its delay, so the option is not
  // yet solved at the moment the answer is compared.
  bool IsOptionSolved() const { return GetButtonSuccess() != nullptr; }
  VerbButtonController* GetButtonSelected() const;
  void SetButtonSelectedAsSuccess();
  void SetButtonSelectedAsFailed();
  VerbButtonController* GetButtonSuccess() const;
  VerbButtonController* GetButtonFailed() const;
  void SetButtonAsSelected(VerbButtonController& button) { button.SetStatus(TVerbButtonStatus::SELECTED); }
  void SetButtonAsSuccess(VerbButtonController& button) { button.SetStatus(TVerbButtonStatus::SUCCESS); }
  void SetButtonAsFailed(VerbButtonController& button) { button.SetStatus(TVerbButtonStatus::ERROR); }
  void SetButtonAsUnselected(VerbButtonController& button) { button.SetStatus(TVerbButtonStatus::OFFLINE); }
  void OnVerbButtonClicked(VerbButtonController* button);
  // Returns a fresh list of the buttons still alive; ClearButtons empties the stored list, not
  // this copy.
  std::vector<VerbButtonController*> Buttons() const;
  std::string KindName() const override { return "VerbOptionController"; }

 private:
  VerbButtonController* FirstWith(TVerbButtonStatus status) const;
  VerbOptionInfo info_{0, 0, {}};
  std::vector<engine::WeakRef<VerbButtonController>> listButtonControllers;
  std::vector<engine::EventConnection> connections_;
};

}  // namespace Tavol_Visores
