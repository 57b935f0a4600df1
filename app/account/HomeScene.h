#pragma once

namespace engine {
class World;
}

namespace Tavol_Home {

inline constexpr const char* kSceneHome = "Home";

// Registers the "Home" scene with the world.
void RegisterHomeScene(engine::World& world);
// Builds the home screen (view, controllers, parental gate and school panel) in the world.
void BuildHome(engine::World& world);

}  // namespace Tavol_Home
