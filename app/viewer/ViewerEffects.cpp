/*
 * Runs timed animations as coroutines. Value does the timing for the others: it waits out the
 * delay, then turns elapsed clock time into an eased number once a frame. Scale and Move run it
 * from 0 to 1, use that number to place the target between their two end points, and call done
 * themselves afterwards.
 */
#include "app/viewer/ViewerEffects.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/World.h"

namespace Tavol_Visores {

float EvaluateEase(ViewerEase ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case ViewerEase::LINEAR:
      return t;
    case ViewerEase::EASE_OUT:
      // Fast first, slow at the end: t = 0.5 gives 0.75, where EASE_IN gives 0.25.
      return 1.0f - (1.0f - t) * (1.0f - t);
    case ViewerEase::EASE_IN:
      return t * t;
    case ViewerEase::SPRING:
      // Overshoots by about 10 % and settles at exactly 1.
      if (t >= 1.0f) return 1.0f;
      // At t = 0 all three factors are 1, so the curve starts at exactly 0.
      return 1.0f - std::cos(t * 4.5f * 3.14159265f) * std::pow(1.0f - t, 2.0f) * std::exp(-2.0f * t);
  }
  return t;
}

namespace effects {

engine::Task Value(const engine::Clock& clock, float from, float to, float duration, ViewerEase ease,
                   float delay, std::function<void(float)> apply, std::function<void()> done) {
  if (delay > 0) co_await engine::WaitForSeconds(delay);
  if (duration <= 0) {
    apply(to);
  } else {
    const double start = clock.time();
    // Comes after the delay, so the target keeps its earlier look while waiting.
    apply(from);
    for (;;) {
      co_await engine::NextFrame();
      // Capped for late frames: 0.6 s into a 0.5 s effect would give 1.2, but counts as 1 and ends
      // the loop.
      const float t = std::min(static_cast<float>((clock.time() - start) / duration), 1.0f);
      apply(engine::Lerp(from, to, EvaluateEase(ease, t)));
      if (t >= 1.0f - 1e-6f) break;
    }
  }
  if (done) done();
}

engine::Task Scale(ObjectRef target, engine::Vector3 from, engine::Vector3 to, float duration,
                   ViewerEase ease, float delay, std::function<void()> done) {
  // A target that is already gone ends the effect without calling done.
  if (!target) co_return;
  const engine::Clock& clock = target->world().clock();
  std::function<void(float)> apply = [target, from, to](float t) {
    // If the target disappears midway the timing runs on without it, and done is still called at
    // the end.
    if (target) target->rect().localScale = from + (to - from) * t;
  };
  engine::Task run = Value(clock, 0, 1, duration, ease, delay, apply);
  co_await run;
  if (done) done();
}

engine::Task Move(ObjectRef target, engine::Vector2 from, engine::Vector2 to, float duration, ViewerEase ease,
                  float delay, std::function<void()> done) {
  if (!target) co_return;
  const engine::Clock& clock = target->world().clock();
  std::function<void(float)> apply = [target, from, to](float t) {
    if (target) target->rect().anchoredPosition = from + (to - from) * t;
  };
  engine::Task run = Value(clock, 0, 1, duration, ease, delay, apply);
  co_await run;
  if (done) done();
}

}  // namespace effects
}  // namespace Tavol_Visores
