#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/content/AssetInfo.h"
#include "app/content/FichaBase_SO.h"
#include "app/robot/FichaInfoForRobot.h"
#include "app/viewer/robot/GameOverRobotInfo.h"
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
}  // namespace Tavol_Visores

namespace Tavol_Robot {

class ExercisesGeneratorForRobot;

// The robot's daily training in the exercise viewer: draws the session's cards from the school year of
// the robot's level, loads them all before the first one, scores each card solved at the first try as a
// point for the robot, marks each card failed once, announces a new level, and at the end saves the
// session and shows the results. Acts only in Robot mode; leaving before the end saves nothing.
//
// A year with fewer cards than a session asks for gives a shorter session of every card it has; cards
// whose definition cannot be loaded are left out of the session; a year with no card at all sends the
// child back to the robot screen instead of waiting for ever.
class VisorFichasRobot_SC : public engine::Behaviour {
 public:
  static constexpr float kDelayNextExercise = 1.0f;
  static constexpr float kFadeTime = 0.3f;
  static constexpr float kDelayLevelUpMessage = 1.5f;
  static constexpr float kDelayGameOver = 1.5f;

  int numExercisesCompletedWithSuccess = 0;
  int numFailsInRobotSession = 0;
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded;
  std::optional<FichaInfoForRobot> currentFichaInfoForRobot;
  int numFichasInCache = 0;
  int robotScore = 0;
  bool flagRobotLevelUp = false;

  engine::WeakRef<Tavol_Visores::VisorFichas_UI> uiController;
  engine::WeakRef<ExercisesGeneratorForRobot> exercisesGenerator;
  engine::WeakRef<Tavol_Visores::FichaTestController> fichaTestController;
  engine::WeakRef<Tavol_Visores::FichaSelectionWithImagesController> fichaSelectionWithImagesController;
  engine::WeakRef<Tavol_Visores::FichaSelectionWithButtonsController> fichaSelectionWithButtonsController;
  engine::WeakRef<Tavol_Visores::FichaVerbFormsController> fichaVerbFormsController;

  // Connected to the card kinds' events.
  void OnFichaCompletedWithSuccess(std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo,
                                   int numFails);
  void OnFichaFailed(std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo,
                     int numFailsAtThisExercise);
  // Connected to the view's events.
  void OnRobotLevelChanged(bool levelUp);
  void OnRobotMessagesContinueAfterLevelChanges();
  void OnRobotMessagesWarningBeforeExitShowed();

  bool AreAllExercisesCompleted() const;
  GameOverRobotInfo GenerateInfoForRobotGameOver() const;

  // The number of cards of this session (the robot manager's setting, or fewer; see above).
  int numExercisesForSession() const { return numExercisesForSession_; }
  bool preloadFinished() const { return preloadFinished_; }
  bool sessionSaved() const { return sessionSaved_; }
  int fichasShown() const { return fichasShown_; }
  Tavol_Visores::FichaController* fichaController() const { return fichaController_.get(); }
  std::string KindName() const override { return "VisorFichasRobot_SC"; }

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  static bool IsRobotMode();
  engine::Task LaunchRobotMode();
  engine::Task CacheAllAssetsForRobotExercises();
  engine::Task LoadFichaWithAssets(std::string idFicha);
  engine::Task LoadFichaWithId(std::string idFicha);
  void OnFichaLoaded();
  void ExerciseCompletedWithSuccess(int numFails);
  void ExerciseFailed(int numFails);
  void CheckGameOverOrLoadNextExercise();
  engine::Task NextExerciseAfterDelay(float delay);
  engine::Task ShowRobotMessageForLevelChangedAfterDelay(float delay);
  engine::Task LoadNextFicha();
  void GameOver();
  void SaveProgress(const std::string& idSlotRefuerzo);
  void ReleaseAssets();
  Tavol_Visores::FichaController* ControllerFor(Tavol_Content::TFicha tipo) const;

  std::vector<engine::EventConnection> connections_;
  engine::WeakRef<Tavol_Visores::FichaController> fichaController_;
  std::vector<std::string> unloadable_;
  int numExercisesForSession_ = 0;
  int cardsToCache_ = 0;
  bool preloadFinished_ = false;
  bool gameOver_ = false;
  bool sessionSaved_ = false;
  int fichasShown_ = 0;
};

}  // namespace Tavol_Robot
