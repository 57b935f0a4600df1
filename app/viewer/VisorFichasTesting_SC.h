#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/FichaBase_SO.h"
#include "app/viewer/framework/FichaAssets.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace Tavol_Visores {

class FichaController;
class FichaTestController;
class FichaSelectionWithImagesController;
class FichaSelectionWithButtonsController;
class FichaVerbFormsController;
class VisorFichas_UI;

// The card review viewer: shows every card of a list in turn, for checking content card by card. It
// stores nothing and uses no jokers; a right answer lights a star and brings the next card after 1 s.
class VisorFichasTesting_SC : public engine::Behaviour {
 public:
  static constexpr float kDelayBeforeNextFicha = 1.0f;
  static constexpr float kFadeTime = 0.3f;

  // The card ids to show, in order (wrapping to the first after the last). Set before the screen wakes,
  // or taken from the pending request of the script command.
  std::vector<std::string> listFichasToTest;
  engine::WeakRef<VisorFichas_UI> UIController;
  engine::WeakRef<FichaTestController> fichaTestController;
  engine::WeakRef<FichaSelectionWithImagesController> fichaSelectionWithImagesController;
  engine::WeakRef<FichaSelectionWithButtonsController> fichaSelectionWithButtonsController;
  engine::WeakRef<FichaVerbFormsController> fichaVerbFormsController;

  // The list the next testing viewer of this world takes when its own is empty (kept by the world).
  static std::vector<std::string>& PendingList(engine::World& world);

  void OnFichaCompletedWithSuccess(std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo,
                                   int numFails);
  void OnFichaFailed(std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo, int numFails);
  // Goes on to the next card of the list at once (review without answering).
  void ShowNextFicha();

  int currentFichaIndex() const { return currentFichaIndex_; }
  int fichasShown() const { return fichasShown_; }
  const std::string& currentFichaId() const { return currentFichaId_; }
  FichaController* fichaController() const { return fichaController_.get(); }
  std::string KindName() const override { return "VisorFichasTesting_SC"; }

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  void ShowNoFichas();
  engine::Task LoadFicha(std::string idFicha);
  engine::Task NextAfterDelay(float delay);
  FichaController* ControllerFor(Tavol_Content::TFicha tipo) const;
  std::string TakeNextId();
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded;
  engine::WeakRef<FichaController> fichaController_;
  std::vector<engine::EventConnection> connections_;
  int currentFichaIndex_ = 0;
  std::string currentFichaId_;
  bool switching_ = false;
  int fichasShown_ = 0;
};

}  // namespace Tavol_Visores
