#include "app/core/ScriptTaps.h"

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
  const engine::Vector2 canvas = screen != nullptr ? screen->canvasSize() : engine::Vector2{1280, 800};
  const engine::UiPlacement placement = engine::PlacementOf(object, canvas);
  const engine::Vector2 point = placement.toCanvas.Apply({placement.size.x * at.x, placement.size.y * at.y});
  const engine::Vector2 pixel = input->CanvasToWindow(point);
  input->QueuePointerDown(kPointerId, pixel);
  input->QueuePointerUp(kPointerId, pixel);
  return true;
}

}  // namespace Tavol_Utils
