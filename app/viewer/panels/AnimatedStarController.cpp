/*
 * Flies a star picture from its resting place to a target object and then reports the arrival.
 * MoveToPosition fixes the end and control points of the curve, resets the star and starts the Fly
 * task, which pops the star up, moves it with PointOnPath and invokes the arrival event last. The
 * start position is captured once in Awake, so Awake must run before a flight.
 */
#include "app/viewer/panels/AnimatedStarController.h"

#include "app/viewer/ViewerWidgets.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/render/UiGeometry.h"

namespace Tavol_Visores {

namespace {
engine::Vector2 CanvasSizeOf(engine::World& world) {
  if (auto* screen = world.services().Find<engine::Screen>()) return screen->canvasSize();
  return {1280, 800};
}
}  // namespace

void AnimatedStarController::Awake() {
  startPosition_ = rect().anchoredPosition;
  widgets::SetActive(image.get(), false);
}

engine::Vector2 AnimatedStarController::LocalPointOf(const engine::GameObject& other) const {
  const engine::Vector2 canvas = CanvasSizeOf(world());
  const engine::Vector2 target = engine::PlacementOf(other, canvas).CenterOnCanvas();
  engine::GameObject* parent = gameObject().parent();
  if (parent == nullptr) return target;
  engine::Affine2D toLocal;
  // The placement maps the parent's local space to the canvas, so its inverse brings the target
  // into the space anchoredPosition uses. If it can't be inverted, the canvas point is used as it
  // is.
  if (!engine::PlacementOf(*parent, canvas).toCanvas.Invert(toLocal)) return target;
  return toLocal.Apply(target);
}

engine::Vector2 AnimatedStarController::PointOnPath(float t) const {
  // A quadratic curve through the start, pulled towards the tangent point, ending at the destination.
  const float u = 1.0f - t;
  // The weights add up to 1. With start y 0, end y 200 and control y 320, t = 0.5 gives 0 + 160 +
  // 50 = 210.
  return startPosition_ * (u * u) + trTangentOutPathStarAnimated * (2 * u * t) +
         trDestinationPointAtPathStarAnimated * (t * t);
}

void AnimatedStarController::MoveToPosition(engine::GameObject& destinationStar) {
  trDestinationPointAtPathStarAnimated = LocalPointOf(destinationStar);
  // The curve bows upwards between start and end.
  const engine::Vector2 mid = (startPosition_ + trDestinationPointAtPathStarAnimated) * 0.5f;
  trTangentOutPathStarAnimated = {mid.x,
                                  std::max(startPosition_.y, trDestinationPointAtPathStarAnimated.y) + 120};
  rect().anchoredPosition = startPosition_;
  rect().localScale = {1, 1, 1};
  widgets::SetActive(image.get(), true);
  widgets::ResetAnimatorTrigger(&gameObject(), "start");
  widgets::SetAnimatorTrigger(&gameObject(), "start");
  widgets::PlayAudio(audioSource.get());
  // Two running flights would both write the position and scale, so the earlier one is stopped
  // first.
  StopTask(flight_);
  flight_ = StartTask(Fly(&destinationStar));
}

// The weak reference lets the destination vanish during the flight; listeners then receive null.
engine::Task AnimatedStarController::Fly(engine::WeakRef<engine::GameObject> destination) {
  flying_ = true;
  // The star pops up over the card, then flies.
  std::function<void(float)> pop = [this](float s) { rect().localScale = {s, s, 1}; };
  engine::Task popIn = effects::Value(world().clock(), 0, 1, 0.35f, ViewerEase::SPRING, 0, pop);
  co_await popIn;
  // The pop-up's 0.35 s counts towards the delay: 0.45 s remain, and the whole flight takes about
  // 1.1 s.
  co_await engine::WaitForSeconds(kDelayBeforeFlight - 0.35f);
  std::function<void(float)> follow = [this](float t) {
    rect().anchoredPosition = PointOnPath(t);
    const float s = 1.0f - 0.35f * t;
    rect().localScale = {s, s, 1};
  };
  engine::Task flight = effects::Value(world().clock(), 0, 1, kFlightDuration, ViewerEase::LINEAR, 0, follow);
  co_await flight;
  flying_ = false;
  widgets::SetActive(image.get(), false);
  rect().anchoredPosition = startPosition_;
  OnAnimatedStarMovedToDestination.Invoke(destination.get());
}

}  // namespace Tavol_Visores
