/*
 * Declares the layout that holds the options of a verb card. The prefabs, container and indicator
 * are set from outside, while the private lists remember what Init created so that Clear can
 * remove it. Options are held by weak references, so code that walks them goes through
 * GetVerbOptionControllers, which drops the dead ones.
 */
#pragma once

#include <memory>
#include <vector>

#include "app/content/FichaVerbForms_SO.h"
#include "app/viewer/ViewerEffects.h"
#include "app/viewer/verbs/VerbButtonController.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace Tavol_Visores {

class BtnCheckController;
class SuccessIndicatorController;
class VerbOptionController;

// One layout (horizontal or vertical) of a verb card: its options, separated by separators.
class FichaVerbFormsUIController : public engine::Behaviour {
 public:
  static constexpr int kPlanteamientoFontSize = 90;

  ObjectRef txtPlanteamiento;
  engine::Prefab panelOptionToInstantiate;
  engine::Prefab separatorToInstantiate;
  ObjectRef containerOptionPanel;
  engine::WeakRef<SuccessIndicatorController> successIndicatorController;
  engine::WeakRef<BtnCheckController> btnCheckController;
  // One shared set of looks, passed from here to the options and from them to their buttons; it
  // must be set before Init.
  std::shared_ptr<const std::vector<VerbButtonLook>> styles;

  void Init(const std::vector<Tavol_Content::VerbFormsOption>& listOptions);
  std::vector<VerbOptionController*> GetVerbOptionControllers() const;
  void ShowAsSuccess();
  void ShowAsFailed();
  void Clear();
  void BlockButtonsInOption(int idOption);
  void ResetSuccessIndicators();
  // True also when there are no options, since it only looks for one that is not ready.
  bool AreAllOptionsReadyToCheck() const;
  void OnVerbButtonClicked();
  std::size_t SeparatorCount() const { return listSeparators.size(); }
  std::string KindName() const override { return "FichaVerbFormsUIController"; }

 protected:
  void Awake() override;

 private:
  std::vector<engine::WeakRef<VerbOptionController>> listVerbOptionsControllers;
  std::vector<ObjectRef> listSeparators;
  std::vector<engine::EventConnection> connections_;
};

}  // namespace Tavol_Visores
