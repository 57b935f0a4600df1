#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {
class GameObject;
class World;
struct ScriptContext;
}  // namespace engine

namespace Tavol_Utils {

// Helpers of the game's script commands (the screens' wait-… and tap-… commands).

// Taps an object like a finger: the pointer goes down and up at a point of its rectangle (`at`, from its
// bottom-left corner as fractions of its size; the centre by default). False when the world has no input
// or the object is inactive.
bool TapObject(engine::World& world, const engine::GameObject& object, engine::Vector2 at = {0.5f, 0.5f});

// No scene change is pending and the scene change's cover (which takes the taps) has gone.
bool SceneSettled(const engine::World& world);

// How long a screen's wait-… command waits by default, in seconds.
inline constexpr double kScreenWaitTimeout = 10;

// A command's optional TIMEOUT argument at `index`: absent, or a number of seconds (else `error` says so).
bool ValidTimeoutArgument(const std::vector<std::string>& args, std::size_t index, std::string& error);
// The same for a command whose only argument is the optional TIMEOUT (a command's argument check).
bool ValidOnlyTimeoutArgument(const std::vector<std::string>& args, std::string& error);
// Its value, or `fallback` seconds when it is absent.
double TimeoutArgument(const engine::ScriptContext& ctx, std::size_t index,
                       double fallback = kScreenWaitTimeout);

}  // namespace Tavol_Utils
