/*
 * Lets callers adjust a tween through a weak handle and carries out the steps that end one. The
 * handle's setters lock the shared state and write to it only while the tween is not done, so a
 * stale handle has no effect. Finish is the common way out for a handle's Kill and for the
 * manager, and it only marks the state as done; the manager drops it from its list later.
 */
#include "engine/tween/Tween.h"

#include "engine/tween/TweenState.h"

namespace engine {

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto state = state_.lock(); state && !state->done) state->ease = ease;
  return *this;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
  // The manager works out progress from the creation time plus the delay on each frame, so a
  // change after the start would make the value jump.
  if (auto state = state_.lock(); state && !state->done && !state->started) {
    state->delay = seconds > 0 ? seconds : 0;
  }
  return *this;
}

TweenHandle& TweenHandle::SetLoops(int cycles, LoopType type) {
  if (auto state = state_.lock(); state && !state->done) {
    // Any negative count means endless and is stored as -1, and zero becomes a single run.
    state->cycles = cycles < 0 ? -1 : (cycles == 0 ? 1 : cycles);
    state->loopType = type;
  }
  return *this;
}

TweenHandle& TweenHandle::SetOnComplete(std::function<void()> onComplete) {
  if (auto state = state_.lock(); state && !state->done) state->onComplete = std::move(onComplete);
  return *this;
}

TweenHandle& TweenHandle::SetOnUpdate(std::function<void(float)> onUpdate) {
  if (auto state = state_.lock(); state && !state->done) state->onUpdate = std::move(onUpdate);
  return *this;
}

TweenHandle& TweenHandle::SetOrientToPath(bool orient) {
  if (auto state = state_.lock(); state && !state->done) state->orientToPath = orient;
  return *this;
}

TweenId TweenHandle::id() const {
  auto state = state_.lock();
  // Zero stands for no tween, as the manager numbers its tweens from 1.
  return state ? state->id : 0;
}

bool TweenHandle::IsActive() const {
  auto state = state_.lock();
  return state && !state->done && state->TargetAlive();
}

void TweenHandle::Kill(bool complete) {
  if (auto state = state_.lock()) state->Finish(complete);
}

namespace detail {

bool TweenState::TargetAlive() const {
  // The life flag must be tested before the target is used, because the raw pointer may outlast
  // its object.
  if (!life || !life->alive || target == nullptr) return false;
  if (component == nullptr) return true;
  for (const auto& c : target->components()) {
    // Compares addresses only, so a component that has been removed is never dereferenced.
    if (c.get() == component) return true;
  }
  return false;
}

float TweenState::FinalProgress() const {
  // Two ping-pong cycles go there and back and end at 0, while three end at 1. An endless tween
  // that is completed by hand ends at 1.
  if (loopType == LoopType::PingPong && cycles > 0 && cycles % 2 == 0) return 0;
  return 1;
}

void TweenState::ApplyProgress(float progress) {
  const float eased = EaseValue(ease, progress);
  if (apply) apply(eased);
  // Runs after apply, so the callback sees the target with its new value.
  if (onUpdate) onUpdate(eased);
}

void TweenState::Finish(bool complete) {
  if (done) return;
  // Set before any callback runs, so a Kill from inside onUpdate or onComplete returns at once and
  // onComplete cannot run twice.
  done = true;
  if (!complete || !TargetAlive()) return;
  // A tween completed during its delay has not read its start value yet, and apply needs it.
  if (!started) {
    started = true;
    if (begin) begin();
  }
  ApplyProgress(FinalProgress());
  if (std::function<void()> callback = std::move(onComplete)) callback();
}

}  // namespace detail
}  // namespace engine
