#pragma once

#include "engine/core/Math.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace Tavol_Utils {

// Taps an object like a finger, for the game's script commands: the pointer goes down and up at a point
// of its rectangle (`at`, from its bottom-left corner as fractions of its size; the centre by default).
// False when the world has no input or the object is inactive.
bool TapObject(engine::World& world, const engine::GameObject& object, engine::Vector2 at = {0.5f, 0.5f});

}  // namespace Tavol_Utils
