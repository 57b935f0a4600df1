/*
 * Keeps the robot's picture, score and level name in step with two sources. The manager's change
 * event reruns InitRobot, which overwrites the local score and level with the manager's. SetScore
 * works on the local values instead, asking the manager only which level a score belongs to and
 * writing nothing back to it. Start makes the first fill and then marks the controller as loaded.
 */
#include "app/robot/RobotAvatarController.h"

#include <algorithm>

#include "app/core/UI_Button_GoToUrl.h"
#include "app/core/UI_Effects.h"
#include "app/robot/RobotLevelController.h"
#include "app/robot/RobotManager.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Robot {

void RobotAvatarController::OnEnable() {
  if (RobotManager* manager = RobotManager::Instance()) {
    // The handler holds this object's address, so OnDisable has to drop the connection. If no
    // manager exists at this moment, nothing is connected until the next enable.
    robotConnection_ = manager->eventOnRobotInfoChanged.Connect([this] { OnRobotInfoHasChanged(); });
  }
}

void RobotAvatarController::OnDisable() { robotConnection_.Disconnect(); }

void RobotAvatarController::Start() {
  InitRobot();
  // Set even when InitRobot found no manager, so IsReady means that Start has run, not that
  // manager data was shown.
  loadStatus = RobotLoadStatus::LOADED;
}

void RobotAvatarController::InitRobot() {
  const RobotManager* manager = RobotManager::Instance();
  if (manager == nullptr) return;
  // Taken over without raising eventOnRobotLevelChanged; only SetScore announces a level change.
  currentScore = manager->robotInfo.score;
  currentLevel = manager->robotInfo.level;
  ShowScore();
  SetDescriptionForLevel(currentLevel);
  SetAvatarForLevel(currentLevel);
}

void RobotAvatarController::SetScore(int score) {
  if (engine::Text* label = txtScore.get()) {
    engine::GameObject& object = label->gameObject();
    auto* effects = object.GetComponent<Tavol_UI::UI_Effects>();
    // The effect component is added on first use and found again on later calls, so they do not
    // pile up.
    if (effects == nullptr) effects = &object.AddComponent<Tavol_UI::UI_Effects>();
    effects->ShowWithScale(0.5f, Tavol_UI::TAnimationEase::SPRING, 0.0f);
  }
  // Clamped before the level lookup, so a score of -3 is shown and rated as 0.
  currentScore = std::max(0, score);
  ShowScore();
  const RobotManager* manager = RobotManager::Instance();
  // Without a manager the new score is already on screen, but the level stays as it was.
  if (manager == nullptr) return;
  const RobotLevel level = manager->GetLevelForScore(currentScore);
  if (level != currentLevel) {
    // Must come before currentLevel is assigned: the comparison needs the old level, and handlers
    // can still read the old level and picture from this controller. The second argument relies on
    // the RobotLevel values rising with the level.
    eventOnRobotLevelChanged.Invoke(level, static_cast<int>(currentLevel) < static_cast<int>(level));
    currentLevel = level;
    SetAvatarForLevel(level);
    SetDescriptionForLevel(level);
  }
}

void RobotAvatarController::ShowScore() {
  if (engine::Text* label = txtScore.get()) label->SetText(std::to_string(currentScore));
}

void RobotAvatarController::SetDescriptionForLevel(RobotLevel level) {
  engine::Text* label = txtLevel.get();
  const RobotManager* manager = RobotManager::Instance();
  if (label == nullptr || manager == nullptr) return;
  label->SetText(
      Tavol_UI::ToUpperSpanish(LocalizedLevelText(manager->GetLevelDescriptionsNoLocalizedForLevel(level))));
}

void RobotAvatarController::SetAvatarForLevel(RobotLevel level) {
  engine::Image* image = imgRobot.get();
  if (image == nullptr) return;
  // The first entry for the level is used; with no entry the previous picture stays.
  for (const RobotImageForLevelInfo& info : listAvatarSpritesForLevels) {
    if (info.robotLevel == level) {
      image->SetSprite(info.sprAvatarForLevel);
      return;
    }
  }
}

engine::SpriteHandle RobotAvatarController::GetAvatarSprite() const {
  const engine::Image* image = imgRobot.get();
  return image != nullptr ? image->sprite : nullptr;
}

}  // namespace Tavol_Robot
