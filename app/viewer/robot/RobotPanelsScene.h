#pragma once

namespace engine {
class GameObject;
}

namespace Tavol_Robot {

class RobotAvatarController;
class FlotanteRobotMessagesController;
class FlotanteGameOverRobotController;

// The robot-mode parts of the exercise viewer, built into its scene: the robot with its score and level
// in the side panel, the robot's message panel and the session's results panel.
struct RobotViewParts {
  RobotAvatarController* avatar = nullptr;
  FlotanteRobotMessagesController* messages = nullptr;
  FlotanteGameOverRobotController* results = nullptr;
};

// `robotPanel` is the side panel shown in robot mode; the two panels go over everything under `root`.
RobotViewParts BuildRobotViewParts(engine::GameObject& root, engine::GameObject& robotPanel);

}  // namespace Tavol_Robot
