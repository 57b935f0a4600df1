#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/FichaBase_SO.h"
#include "app/content/Slot_SO.h"
#include "app/viewer/ExercisesGenerator.h"
#include "app/viewer/ViewerPlayer.h"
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
class StarsController;
class FlotanteRegalosController;

// The slot session: loads the slot chosen on the slot selection screen, draws its cards one after
// another, counts clean answers as stars, charges a joker for the first mistake on a card, awards the
// slot's prize and ends in game over when the jokers run out. Every card result and the slot's progress
// are stored, so a slot can be left and resumed. Acts only in Standard mode.
class VisorFichas_SC : public engine::Behaviour {
 public:
  static constexpr float kDelayBeforeNextFicha = 1.8f;
  static constexpr float kFadeTime = 0.3f;
  static constexpr float kDelayPrimaryNarration = 0.4f;
  static constexpr float kDelayShowStars = 0.5f;
  static constexpr float kDelayGameOver = 1.0f;
  static constexpr float kDelaySoundAcierto = 0.15f;

  engine::WeakRef<VisorFichas_UI> UIController;
  engine::WeakRef<FichaTestController> fichaTestController;
  engine::WeakRef<FichaSelectionWithImagesController> fichaSelectionWithImagesController;
  engine::WeakRef<FichaSelectionWithButtonsController> fichaSelectionWithButtonsController;
  engine::WeakRef<FichaVerbFormsController> fichaVerbFormsController;
  // Their prize and continue events reach this session.
  engine::WeakRef<StarsController> starsController;
  engine::WeakRef<FlotanteRegalosController> flotanteRegalosController;

  // Connected in the scene.
  void OnFichaCompletedWithSuccess(std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo,
                                   int numFails);
  void OnFichaFailed(std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo, int numFails);
  void OnRegaloGet(std::shared_ptr<const Tavol_Content::Regalo_SO> regaloInfo);
  void OnFlotanteRegaloContinue();

  void SaveProgress();

  const std::shared_ptr<const Tavol_Content::Slot_SO>& slotInfo() const { return slotInfo_; }
  int numExercisesCompletedWithSuccess() const { return numExercisesCompletedWithSuccess_; }
  int numComodinesLeft() const { return numComodinesLeft_; }
  bool replayMode() const { return replayMode_; }
  bool gameOver() const { return gameOver_; }
  FichaController* fichaController() const { return fichaController_.get(); }
  const std::string& currentFichaId() const { return currentFichaId_; }
  int fichasShown() const { return fichasShown_; }
  // The cards of the session that could not be loaded (each left out once it was drawn), in that order.
  const std::vector<std::string>& unloadableFichas() const { return unloadableFichas_; }
  // No card of the slot could be loaded (or the slot itself): the child has been told.
  bool noFichas() const { return noFichas_; }
  // Seconds from the tap that ended the last card (the answer) to the next card fully shown, less the
  // fixed waits; negative until measured.
  double lastSwitchSeconds() const { return lastSwitchSeconds_; }
  std::string KindName() const override { return "VisorFichas_SC"; }

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  bool IsStandardMode() const;
  engine::Task LoadSlot();
  engine::Task LoadFicha(std::string idFicha, bool firstFicha);
  engine::Task NextFichaAfterDelay();
  engine::Task PrefetchFicha(std::string idFicha);
  void ReleasePrefetch();
  void GameOver();
  void ShowNoFichas(const std::string& slotId);
  void PlaySound(int sound, float delay);
  FichaController* ControllerFor(Tavol_Content::TFicha tipo) const;
  void ReleaseAssets();

  std::shared_ptr<const Tavol_Content::Slot_SO> slotInfo_;
  int numExercisesCompletedWithSuccess_ = 0;
  int numComodinesLeft_ = 0;
  bool replayMode_ = false;
  bool primaryNarrationPlayed_ = false;
  bool gameOver_ = false;
  bool progressSavedOnClose_ = false;
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded;
  std::vector<engine::EventConnection> connections_;
  engine::AsyncOperationHandle prefetchDefinition_;
  engine::AsyncOperationHandle prefetchMedia_;
  engine::WeakRef<FichaController> fichaController_;
  std::unique_ptr<ExercisesGenerator> exercisesGenerator;
  ViewerPlayer player_;
  std::string currentFichaId_;
  int fichasShown_ = 0;
  std::vector<std::string> unloadableFichas_;
  bool noFichas_ = false;
  double answeredAt_ = -1;
  double lastSwitchSeconds_ = -1;
};

}  // namespace Tavol_Visores
