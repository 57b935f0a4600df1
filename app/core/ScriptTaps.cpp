/*
 * Lets script commands tap objects, check that a scene change is over and read their optional
 * timeout. Timeouts work in two steps: a Valid… check reports bad input, and TimeoutArgument later
 * converts the same argument without checking it.
 */
#include "app/core/ScriptTaps.h"

#include "app/core/SceneLoadManager.h"
#include "engine/app/ScriptRunner.h"
#include "engine/core/World.h"
#include "engine/input/EventSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/UiGeometry.h"

namespace Tavol_Utils {

namespace {
// The pointer of the game's script taps (a finger).
constexpr int kPointerId = 0;
}  // namespace

bool TapObject(engine::World& world, const engine::GameObject& object, engine::Vector2 at) {
  auto* input = world.services().Find<engine::EventSystem>();
  if (input == nullptr || !object.activeInHierarchy()) return false;
  const auto* screen = world.services().Find<engine::Screen>();
  // Without a Screen service the reference canvas size is assumed.
  const engine::Vector2 canvas = screen != nullptr ? screen->canvasSize() : engine::Vector2{1280, 800};
  const engine::UiPlacement placement = engine::PlacementOf(object, canvas);
  // Scales the fractions to the object's own size, then maps them to the canvas: {0.5, 0.5} on a
  // 300 x 90 button is the local point {150, 45}.
  const engine::Vector2 point = placement.toCanvas.Apply({placement.size.x * at.x, placement.size.y * at.y});
  const engine::Vector2 pixel = input->CanvasToWindow(point);
  input->QueuePointerDown(kPointerId, pixel);
  input->QueuePointerUp(kPointerId, pixel);
  // True means the tap was queued, not that the object received it.
  return true;
}

bool SceneSettled(const engine::World& world) {
  const auto* loader = SceneLoadManager::Instance();
  return !world.sceneLoadPending() && (loader == nullptr || !loader->CoverActive());
}

bool ValidTimeoutArgument(const std::vector<std::string>& args, std::size_t index, std::string& error) {
  if (args.size() <= index) return true;
  try {
    std::size_t used = 0;
    (void)std::stod(args[index], &used);
    // std::stod stops at the first character it cannot use, so "5s" parses as 5 with one of two
    // characters used and is rejected.
    if (used == args[index].size()) return true;
  } catch (...) {
  }
  error = "not a number of seconds: " + args[index];
  return false;
}

bool ValidOnlyTimeoutArgument(const std::vector<std::string>& args, std::string& error) {
  return ValidTimeoutArgument(args, 0, error);
}

double TimeoutArgument(const engine::ScriptContext& ctx, std::size_t index, double fallback) {
  // Throws on text that is not a number, so the argument must have passed ValidTimeoutArgument
  // first.
  return ctx.args.size() > index ? std::stod(ctx.args[index]) : fallback;
}

}  // namespace Tavol_Utils
