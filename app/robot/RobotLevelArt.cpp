/*
 * Builds catalogue keys from a level's number and looks up both forms of each picture, giving one
 * entry per level in the order of kAllRobotLevels.
 */
#include "app/robot/RobotLevelArt.h"

#include "app/core/InterfaceArt.h"

namespace Tavol_Robot {

std::string RobotPictureKey(RobotLevel level, bool disabled) {
  return "ui/robot_" + std::to_string(static_cast<int>(level)) + (disabled ? "_gris" : "");
}

std::vector<RobotImageForLevelInfo> RobotPicturesForLevels(engine::World& world) {
  std::vector<RobotImageForLevelInfo> pictures;
  const Tavol_Utils::InterfaceArt* art = Tavol_Utils::InterfaceArt::Of(world);
  for (RobotLevel level : kAllRobotLevels) {
    RobotImageForLevelInfo info;
    info.robotLevel = level;
    // Without interface art the entry still carries its level, so callers can match on robotLevel.
    if (art != nullptr) {
      info.sprAvatarForLevel = art->Sprite(RobotPictureKey(level));
      info.sprAvatarForLevelDisabled = art->Sprite(RobotPictureKey(level, true));
    }
    pictures.push_back(std::move(info));
  }
  return pictures;
}

}  // namespace Tavol_Robot
