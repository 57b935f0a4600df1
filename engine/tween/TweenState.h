#pragma once

#include <functional>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"

namespace engine::detail {

// One tween as the manager runs it (private to the tween library).
struct TweenState {
  TweenId id = 0;
  // The target object's life and the object itself (valid while life->alive).
  std::shared_ptr<ObjectLife> life;
  GameObject* target = nullptr;
  // The animated component, when the tween animates one; checked to still be on the object.
  const Component* component = nullptr;

  double createdAt = 0;
  float delay = 0;
  float duration = 0;
  Ease ease = Ease::Linear;
  int cycles = 1;
  LoopType loopType = LoopType::Restart;
  bool orientToPath = false;

  // Reads the start values when the delay is over.
  std::function<void()> begin;
  // Puts the value for an eased progress (0 = start, 1 = end; curves may overshoot).
  std::function<void(float)> apply;
  std::function<void()> onComplete;
  std::function<void(float)> onUpdate;

  bool started = false;
  bool done = false;

  bool TargetAlive() const;
  // The progress (0 or 1) the last cycle ends on: a ping-pong with an even number of cycles ends back at
  // the start.
  float FinalProgress() const;
  // Puts the value for a progress and reports it to onUpdate.
  void ApplyProgress(float progress);
  // Ends the tween; with `complete` (and a live target) puts the end value and runs onComplete first.
  void Finish(bool complete);
};

}  // namespace engine::detail
