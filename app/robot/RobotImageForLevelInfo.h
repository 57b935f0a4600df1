#pragma once

#include "app/robot/RobotLevel.h"
#include "engine/render/Sprite.h"

namespace Tavol_Robot {

// The robot's pictures for one level, set up with a scene: the picture of the level and its greyed form
// for a level that is not the current one.
struct RobotImageForLevelInfo {
  RobotLevel robotLevel = RobotLevel::PRINCIPIANTE;
  engine::SpriteHandle sprAvatarForLevel;
  engine::SpriteHandle sprAvatarForLevelDisabled;
};

}  // namespace Tavol_Robot
