#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/tween/Ease.h"

namespace engine {

using TweenId = std::uint64_t;

enum class LoopType {
  Restart,   // every cycle runs from the start value to the end value
  PingPong,  // odd cycles run backwards (one cycle = one way)
};

namespace detail {
struct TweenState;
}

// A handle on a tween, returned by TweenManager and set up fluently:
//   world.tweens().Scale(obj, {1, 1, 1}, 0.3f).SetEase(Ease::EaseOutBack).SetDelay(0.1f).SetOnComplete(fn);
// Settings should be made right away (before the next frame). The handle does not keep the tween alive:
// once the tween has finished, been killed or lost its target, every call does nothing.
class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::weak_ptr<detail::TweenState> state) : state_(std::move(state)) {}

  TweenHandle& SetEase(Ease ease);
  // Seconds of virtual time before it starts, counted from the frame time it was created at; the start
  // value is read when the delay is over.
  TweenHandle& SetDelay(float seconds);
  // `cycles` runs in all (1 = no loop, -1 = endless); onComplete comes after the last.
  TweenHandle& SetLoops(int cycles, LoopType type = LoopType::Restart);
  // Called once when the tween runs to its end (not when it is killed, nor when its target is destroyed).
  TweenHandle& SetOnComplete(std::function<void()> onComplete);
  // Called after every applied frame with the eased progress of the current cycle (0..1).
  TweenHandle& SetOnUpdate(std::function<void(float)> onUpdate);
  // Path tweens only: turn the object to face its direction of travel.
  TweenHandle& SetOrientToPath(bool orient);

  TweenId id() const;
  // True while the tween waits for its delay or runs.
  bool IsActive() const;
  // Stops the tween where it is; with `complete`, jumps to the end value and runs onComplete first.
  void Kill(bool complete = false);

 private:
  std::weak_ptr<detail::TweenState> state_;
};

}  // namespace engine
