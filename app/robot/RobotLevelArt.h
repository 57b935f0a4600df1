#pragma once

#include <string>
#include <vector>

#include "app/robot/RobotImageForLevelInfo.h"

namespace engine {
class World;
}

namespace Tavol_Robot {

// The catalogue key of the robot's picture for a level ("ui/robot_1" ... "ui/robot_6"), and of its
// greyed form ("ui/robot_1_gris" ...).
std::string RobotPictureKey(RobotLevel level, bool disabled = false);

// The six levels' pictures as far as the world's interface art has them (a picture not yet arrived is
// null); every screen that shows the robot takes them from here.
std::vector<RobotImageForLevelInfo> RobotPicturesForLevels(engine::World& world);

// The six levels, from the lowest.
inline constexpr RobotLevel kAllRobotLevels[] = {RobotLevel::PRINCIPIANTE, RobotLevel::ELEMENTAL,
                                                 RobotLevel::INTERMEDIO,   RobotLevel::AVANZADO,
                                                 RobotLevel::SUPERIOR,     RobotLevel::EXCELENTE};

}  // namespace Tavol_Robot
