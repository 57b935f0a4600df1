/*
 * Turns a level into fixed text, which RobotManager puts into its error lines.
 */
#include "app/robot/RobotLevel.h"

namespace Tavol_Robot {

std::string RobotLevelName(RobotLevel level) {
  switch (level) {
    case RobotLevel::PRINCIPIANTE:
      return "PRINCIPIANTE";
    case RobotLevel::ELEMENTAL:
      return "ELEMENTAL";
    case RobotLevel::INTERMEDIO:
      return "INTERMEDIO";
    case RobotLevel::AVANZADO:
      return "AVANZADO";
    case RobotLevel::SUPERIOR:
      return "SUPERIOR";
    case RobotLevel::EXCELENTE:
      return "EXCELENTE";
  }
  // Reached only by a number cast to the type without a matching case: 9 gives "9".
  return std::to_string(static_cast<int>(level));
}

}  // namespace Tavol_Robot
