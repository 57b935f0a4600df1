#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"

namespace Tavol_UI {

// The ease curves the UI animations choose from; LINEAR is no curve.
enum class TAnimationEase {
  LINEAR = 0,
  BOUNCE = 1,
  SPRING = 2,
  EASE_IN = 3,
  EASE_OUT = 4,
};

// The tween library's curve of that name: BOUNCE the bounce that lands (EaseOutBounce), SPRING the
// spring, EASE_IN and EASE_OUT the quadratic ease in and out, LINEAR none.
engine::Ease ToTweenEase(TAnimationEase ease);
// The eased fraction of an animation at fraction t (0 to 1) of its time.
float Ease(TAnimationEase ease, float t);

// Scale animations of its own object: grow in, shrink out, and an endless pulse, all as tweens of the
// world's tween library on virtual time.
class UI_Effects : public engine::Behaviour {
 public:
  // Scale 0, then to 1 over `duration` after `delay`, with the ease's curve.
  void ShowWithScale(float duration, TAnimationEase ease, float delay);
  // The same, to `finalScale`.
  void ShowWithCustomScale(engine::Vector3 finalScale, float duration, TAnimationEase ease, float delay);
  // From the current scale to 0, linearly.
  void HideWithScale(float duration, float delay);
  // Scale 1, then to (scaleMax, scaleMax, 1) over `duration` and back, without end.
  void StartPulse(float duration, float scaleMax);
  // Stops a running pulse and puts the scale back to 1.
  void StopPulse();
  bool IsPulsing() const { return pulse_.IsActive(); }

  std::string KindName() const override { return "UI_Effects"; }

 protected:
  void OnDestroy() override;

 private:
  void StartScaleTween(engine::Vector3 to, float duration, engine::Ease ease, float delay);

  engine::TweenHandle scaleTween_;
  engine::TweenHandle pulse_;
};

}  // namespace Tavol_UI
