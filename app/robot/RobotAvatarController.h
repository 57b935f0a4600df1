#pragma once

#include <string>
#include <vector>

#include "app/robot/RobotImageForLevelInfo.h"
#include "app/robot/RobotLevel.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace Tavol_Robot {

enum class RobotLoadStatus { LOADING = 0, LOADED = 1 };

// The robot shown during a session and on the robot screen: its picture for the level, its score and
// the level's name. It follows the robot manager while enabled, and SetScore moves it on during a
// session, announcing a change of level before the picture changes.
class RobotAvatarController : public engine::Behaviour {
 public:
  engine::WeakRef<engine::Image> imgRobot;
  engine::WeakRef<engine::Text> txtScore;
  // May be absent.
  engine::WeakRef<engine::Text> txtLevel;
  std::vector<RobotImageForLevelInfo> listAvatarSpritesForLevels;

  // The new level, and true when it is higher than the one before.
  engine::Event<RobotLevel, bool> eventOnRobotLevelChanged;

  int currentScore = 0;
  RobotLevel currentLevel = RobotLevel::PRINCIPIANTE;
  RobotLoadStatus loadStatus = RobotLoadStatus::LOADING;

  // Takes score and level from the robot manager and shows them.
  void InitRobot();
  // Shows a new score (not below 0) with a grow-in effect; a change of level raises
  // eventOnRobotLevelChanged first, then the picture and name follow.
  void SetScore(int score);
  void SetDescriptionForLevel(RobotLevel level);
  void SetAvatarForLevel(RobotLevel level);
  int GetScore() const { return currentScore; }
  bool IsReady() const { return loadStatus == RobotLoadStatus::LOADED; }
  // The picture now shown.
  engine::SpriteHandle GetAvatarSprite() const;
  void OnRobotInfoHasChanged() { InitRobot(); }

  std::string KindName() const override { return "RobotAvatarController"; }

 protected:
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  void ShowScore();

  engine::EventConnection robotConnection_;
};

}  // namespace Tavol_Robot
