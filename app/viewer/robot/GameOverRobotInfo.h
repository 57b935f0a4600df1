#pragma once

#include <string>

namespace Tavol_Robot {

// What the results panel of a robot session shows.
struct GameOverRobotInfo {
  int numPointsSuccess = 0;    // cards solved at the first try
  int numPointsFailed = 0;     // the session's cards less those
  int score = 0;               // the robot's score after the session
  std::string idSlotRefuerzo;  // the slot to reinforce; empty when nothing was failed
};

}  // namespace Tavol_Robot
