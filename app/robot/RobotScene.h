#pragma once

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace Tavol_Robot {

inline constexpr const char* kSceneRobot = "Robot";

// Builds the robot screen: greeting, the six level badges, score and bar, today's line, the play button
// and the way back home.
engine::GameObject& BuildRobotScene(engine::World& world);

}  // namespace Tavol_Robot
