#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/viewer/ViewerEffects.h"
#include "app/viewer/panels/ItemAtStarsPanelInfo.h"
#include "app/viewer/robot/GameOverRobotInfo.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"

namespace Tavol_UI {
class SpinnerController;
}
namespace Tavol_Robot {
class RobotAvatarController;
class FlotanteRobotMessagesController;
class FlotanteGameOverRobotController;
}  // namespace Tavol_Robot

namespace Tavol_Visores {

class ComodinesController;
class FichaFadeController;
class FlotanteGameOverController;
class FlotanteRegalosController;
class HelpController;
class StarsController;

// The viewer screen's view: the layout for each mode and for left-handed players, and the entry points
// to its panels (stars, jokers, prize, game over, help, spinner, card fade).
class VisorFichas_UI : public engine::Behaviour {
 public:
  ObjectRef avatarPanel;
  ObjectRef robotPanel;
  ObjectRef txtSlotName;
  ObjectRef btnHelp;
  ObjectRef btnBackToRobot;
  ObjectRef btnBackToSlots;
  ObjectRef starsContainer;
  ObjectRef rightPanel;
  ObjectRef exerciseArea;
  ObjectRef flyingStarPanel;
  ObjectRef leftNotchBackground;
  ObjectRef rightNotchBackground;
  ObjectRef playerName;
  engine::WeakRef<StarsController> starsController;
  engine::WeakRef<ComodinesController> comodinesController;
  engine::WeakRef<FlotanteRegalosController> flotanteRegalosController;
  engine::WeakRef<FlotanteGameOverController> flotanteGameOverController;
  engine::WeakRef<HelpController> helpController;
  engine::WeakRef<FichaFadeController> fichaFadeController;
  engine::WeakRef<Tavol_UI::SpinnerController> spinner;
  // Robot mode: the robot beside the card, its message panel and the session's results.
  engine::WeakRef<Tavol_Robot::RobotAvatarController> robotAvatarController;
  engine::WeakRef<Tavol_Robot::FlotanteRobotMessagesController> flotanteRobotMessagesController;
  engine::WeakRef<Tavol_Robot::FlotanteGameOverRobotController> flotanteGameOverRobotController;
  // Hidden in robot mode: a session is left only through its own back button and warning.
  ObjectRef btnHome;
  // The word to the child that none of the slot's cards can be opened (a veil tapped anywhere, or its
  // button, leads back to the slot selection) and its text.
  ObjectRef noFichasPanel;
  ObjectRef txtNoFichas;
  ObjectRef txtBtnNoFichas;

  // Raised when the back button is pressed in robot mode, after the exit warning has been
  // requested; the player may still cancel.
  engine::Event<> eventOnRobotWarningBeforeExitShowed;
  // Raised once the player dismisses the level message, which is hidden by then.
  engine::Event<> eventOnContinueAfterRobotLevelChanged;
  // Carries true for a level gained and false otherwise.
  engine::Event<bool> eventOnRobotLevelChanged;

  void ShowStandardMode();
  void ShowRobotMode();
  void SetForLefties();
  void SetSlotName(const std::string& name);
  void SetPlayerName(const std::string& name);
  void InitStarsPanel(int numStarsTotal, int numStarsSuccess,
                      const std::vector<std::shared_ptr<const Tavol_Content::Regalo_SO>>& listPrizes);
  void InitStarsPanelForRobot(int numStars);
  void ShowEnabledStarsAfterDelay(float delay);
  void EnableNextStarAsSuccess();
  void EnableNextStarAsFail();
  void DisableAllStarsAfterDelay(float delay);
  void ShowGameOverAfterDelay(float delay);
  void FadeInExerciseArea();
  void FadeOutExerciseArea();
  void ShowSpinner();
  void HideSpinner();
  void GivePrize(const std::shared_ptr<const Tavol_Content::Regalo_SO>& regalo);
  void InitComodines(int numComodines);
  void HideComodines();
  void ConsumeComodin();
  void ShowComodinBirdAtInitPosition();
  void SetHelpMessage(const std::string& text);
  void ClickBtnHelp();
  void GotoSlotsScene();
  // Takes the spinner away and shows the no-cards word with `text`, its button labelled `buttonLabel`
  // in upper case.
  void ShowNoFichasMessage(const std::string& text, const std::string& buttonLabel);
  bool noFichasMessageShown() const;
  void GotoRobotScene();
  void OnFlotanteRegaloContinueClicked();
  void ClickBtnBackToRobotScene();
  // Robot mode.
  void SetRobotAvatarScore(int score);
  void ShowRobotLevelUpMessage();
  void ShowGameOverForRobotAfterDelay(float delay, Tavol_Robot::GameOverRobotInfo info);
  void ShowRobotExitMessage();
  void OnFlotanteRobotMessagesContinueExit();
  void OnFlotanteRobotMessagesCancelExit();
  void OnFlotanteRobotMessagesContinueAfterLevelChanges();
  void OnRobotLevelChanged(bool levelUp);

  bool leftiesApplied() const { return leftiesApplied_; }
  const std::string& slotName() const { return slotName_; }
  std::string KindName() const override { return "VisorFichas_UI"; }

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  // Must be passed to StartTask.
  engine::Task AfterDelay(float delay, std::function<void()> action);
  engine::SpriteHandle RobotAvatarSprite() const;
  // Holds the subscriptions to the avatar and message panel from Start until OnDisable.
  std::vector<engine::EventConnection> connections_;
  // Kept apart from the label, so slotName() answers even when the label is missing.
  std::string slotName_;
  bool leftiesApplied_ = false;
  // Shared by the ways out to slot selection and to the robot scene, so they also exclude each
  // other.
  bool navigating_ = false;
};

}  // namespace Tavol_Visores
