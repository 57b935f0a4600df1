#pragma once

#include <string>

// The RobotLevel enumeration is defined with the level definitions of the content.
#include "app/content/RobotLevel_SO.h"

namespace Tavol_Robot {

// The enumerator's name ("PRINCIPIANTE"), or the number for a value outside the enumeration.
std::string RobotLevelName(RobotLevel level);

}  // namespace Tavol_Robot
