#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/Translations_SO.h"
#include "app/robot/RobotImageForLevelInfo.h"
#include "app/viewer/robot/GameOverRobotInfo.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace Tavol_Robot {

// The results panel at the end of a robot session: first-try points and failed cards, the robot's score,
// level and picture, two feedback lines for the child and, when something was failed, the slot to
// reinforce. Its button leads home.
class FlotanteGameOverRobotController : public engine::Behaviour {
 public:
  std::shared_ptr<const Tavol_Language::Translations_SO> translations;
  engine::WeakRef<engine::GameObject> canvas;
  engine::WeakRef<engine::GameObject> txtNumFichasSuccess;
  engine::WeakRef<engine::GameObject> txtNumFichasSuccessDescription;
  engine::WeakRef<engine::GameObject> txtNumFichasFailed;
  engine::WeakRef<engine::GameObject> txtNumFichasFailedDescription;
  engine::WeakRef<engine::GameObject> txtScore;
  engine::WeakRef<engine::GameObject> txtLevel;
  engine::WeakRef<engine::GameObject> txtFeedbackLine1;
  engine::WeakRef<engine::GameObject> txtFeedbackLine2;
  engine::WeakRef<engine::GameObject> txtPoints;
  engine::WeakRef<engine::GameObject> txtCurso;
  engine::WeakRef<engine::GameObject> txtExercise;
  engine::WeakRef<engine::GameObject> txtNumCurso;
  engine::WeakRef<engine::GameObject> txtNumExercise;
  engine::WeakRef<engine::GameObject> txtBottomLine;
  engine::WeakRef<engine::GameObject> imgRobot;
  engine::WeakRef<engine::GameObject> panelRefuerzo;
  engine::WeakRef<engine::GameObject> txtBtnContinue;  // the caption of the panel's button
  std::vector<RobotImageForLevelInfo> listSpritesForLevels;

  void ShowWithInfoAfterDelay(float delay, GameOverRobotInfo gameOverRobotInfo);
  void ShowWithInfo(const GameOverRobotInfo& info);
  void SetLocalizedTexts();
  void SetFeedbackLines(int numFichasSuccess);
  void SetScore(int score);
  void SetLevelDescriptionForScore(int score);
  void SetExercisesSuccessful(int n);
  void SetExercisesFailed(int n);
  void SetSpriteForScore(int score);
  void SetRefuerzoInfo(const std::string& idSlotRefuerzo);
  void OnClick();

  bool IsShown() const { return canvas && canvas->activeSelf(); }
  std::string KindName() const override { return "FlotanteGameOverRobotController"; }

 private:
  engine::Task ShowAfterDelay(float delay, GameOverRobotInfo info);
  engine::Task LoadRefuerzoSlotInfo(std::string idSlotRefuerzo);
  bool leaving_ = false;
};

}  // namespace Tavol_Robot
