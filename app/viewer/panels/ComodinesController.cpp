/*
 * Shows how many jokers are left and swaps the resting bird for an animated one that flies off
 * when some are used. ReduceComodines updates the count, pops the number and starts the flight;
 * SetBirdToInitPosition undoes the swap. Both birds share the start position read from the resting
 * bird in Awake.
 */
#include "app/viewer/panels/ComodinesController.h"

#include <algorithm>
#include <string>

#include "app/viewer/ViewerWidgets.h"
#include "engine/core/Log.h"

namespace Tavol_Visores {

void ComodinesController::Awake() {
  if (bird) birdStartPosition_ = bird->rect().anchoredPosition;
  widgets::SetActive(birdAnimated.get(), false);
}

void ComodinesController::ShowNumber() {
  widgets::SetText(txtNumComodines.get(), std::to_string(numComodinesLeft_));
}

void ComodinesController::SetWithComodines(int numComodines) {
  numComodinesLeft_ = numComodines;
  ShowNumber();
}

void ComodinesController::HideComodines() {
  widgets::SetActive(containerComodines ? containerComodines.get() : &gameObject(), false);
}

void ComodinesController::ReduceComodines(int numComodines) {
  numComodinesConsumed_ = numComodines;
  const int old = numComodinesLeft_;
  // Using 5 of 3 gives -2, clamped to 0, and a negative amount can't raise the count. The inner
  // max keeps the upper bound from falling below 0, which std::clamp requires.
  numComodinesLeft_ = std::clamp(old - numComodines, 0, std::max(old, 0));
  ShowNumber();
  if (txtNumComodines && gameObject().activeInHierarchy()) {
    StopTask(pop_);
    pop_ = StartTask(effects::Scale(txtNumComodines, {0, 0, 1}, {1, 1, 1}, 0.5f, ViewerEase::SPRING, 0));
  }
  Fly();
}

void ComodinesController::Fly() {
  engine::GameObject* flying = birdAnimated.get();
  if (flying == nullptr) return;
  flying->rect().anchoredPosition = birdStartPosition_;
  if (!widgets::HasAnimator(flying)) {
    engine::Log::Error("[ComodinesController] ERROR: No tenemos componente Animator en el comodin.");
    return;
  }
  widgets::SetActive(bird.get(), false);
  flying->SetActive(true);
  widgets::SetAnimatorTrigger(flying, leftHanded ? kTriggerFlyZurdos : kTriggerFly);
  const float offset = leftHanded ? -kFlyOffset : kFlyOffset;
  // From (100, 50) the bird heads for (500, 450), or for (-300, 450) when left-handed.
  const engine::Vector2 target{birdStartPosition_.x + offset, birdStartPosition_.y + kFlyOffset};
  if (!gameObject().activeInHierarchy()) return;
  StopTask(flight_);
  const ObjectRef ref(flying);
  // The callback holds its own reference and checks it, since the bird may be gone when the flight
  // ends.
  flight_ = StartTask(effects::Move(ref, birdStartPosition_, target, kFlyTime, ViewerEase::LINEAR, 0, [ref] {
    if (ref) ref->SetActive(false);
  }));
}

void ComodinesController::SetBirdToInitPosition() {
  // Stop the flight first, or it would go on overwriting the position restored below.
  StopTask(flight_);
  widgets::SetActive(bird.get(), true);
  widgets::SetActive(birdAnimated.get(), false);
  if (birdAnimated) {
    birdAnimated->rect().anchoredPosition = birdStartPosition_;
    widgets::SetAnimatorTrigger(birdAnimated.get(), kTriggerReset);
  }
}

}  // namespace Tavol_Visores
