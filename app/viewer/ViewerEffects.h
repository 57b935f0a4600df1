#pragma once

#include <functional>

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Task.h"

namespace Tavol_Visores {

using ObjectRef = engine::WeakRef<engine::GameObject>;

// The ease curves of the viewer's animations.
enum class ViewerEase { LINEAR, SPRING, EASE_OUT, EASE_IN };

// The curve at t (0..1); SPRING overshoots a little and settles at 1.
float EvaluateEase(ViewerEase ease, float t);

// Timed effects on a rect transform, as tasks for the owning behaviour to start (a task stops with its
// owner, and the target is held weakly so a destroyed target simply ends the effect).
namespace effects {

// Waits `delay`, then takes the scale from `from` to `to` over `duration` (a zero duration jumps).
engine::Task Scale(ObjectRef target, engine::Vector3 from, engine::Vector3 to, float duration,
                   ViewerEase ease, float delay, std::function<void()> done = {});
// The same for the anchored position.
engine::Task Move(ObjectRef target, engine::Vector2 from, engine::Vector2 to, float duration, ViewerEase ease,
                  float delay, std::function<void()> done = {});
// A value from `from` to `to`, handed to `apply` every frame.
engine::Task Value(const engine::Clock& clock, float from, float to, float duration, ViewerEase ease,
                   float delay, std::function<void(float)> apply, std::function<void()> done = {});

}  // namespace effects
}  // namespace Tavol_Visores
