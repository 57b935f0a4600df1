#pragma once

#include <string>

namespace Tavol_Robot {

// The six levels of a robot, from the lowest. There is no value 0.
enum class RobotLevel {
  PRINCIPIANTE = 1,
  ELEMENTAL = 2,
  INTERMEDIO = 3,
  AVANZADO = 4,
  SUPERIOR = 5,
  EXCELENTE = 6,
};

// The enumerator's name ("PRINCIPIANTE"), or the number for a value outside the enumeration.
std::string RobotLevelName(RobotLevel level);

}  // namespace Tavol_Robot
