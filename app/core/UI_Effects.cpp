/*
 * Animates the object's scale with tweens held in two handles, scaleTween_ for show and hide and
 * pulse_ for the endless pulse. Both drive the same localScale, so starting either kind kills both
 * handles first.
 */
#include "app/core/UI_Effects.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/tween/TweenManager.h"

namespace Tavol_UI {

engine::Ease ToTweenEase(TAnimationEase ease) {
  switch (ease) {
    case TAnimationEase::LINEAR:
      return engine::Ease::Linear;
    case TAnimationEase::BOUNCE:
      return engine::Ease::EaseOutBounce;
    case TAnimationEase::SPRING:
      return engine::Ease::Spring;
    case TAnimationEase::EASE_IN:
      return engine::Ease::EaseInQuad;
    case TAnimationEase::EASE_OUT:
      return engine::Ease::EaseOutQuad;
  }
  // Reached only by a value outside the enumerators, which falls back to no curve.
  return engine::Ease::Linear;
}

float Ease(TAnimationEase ease, float t) { return engine::EaseValue(ToTweenEase(ease), t); }

void UI_Effects::ShowWithScale(float duration, TAnimationEase ease, float delay) {
  ShowWithCustomScale({1, 1, 1}, duration, ease, delay);
}

void UI_Effects::ShowWithCustomScale(engine::Vector3 finalScale, float duration, TAnimationEase ease,
                                     float delay) {
  // Set at once rather than by the tween, so the object stays invisible during the delay.
  rect().localScale = {0, 0, 0};
  StartScaleTween(finalScale, duration, ToTweenEase(ease), delay);
}

void UI_Effects::HideWithScale(float duration, float delay) {
  StartScaleTween({0, 0, 0}, duration, engine::Ease::Linear, delay);
}

void UI_Effects::StartPulse(float duration, float scaleMax) {
  pulse_.Kill();
  scaleTween_.Kill();
  rect().localScale = {1, 1, 1};
  pulse_ = world()
               .tweens()
               .Scale(gameObject(), {scaleMax, scaleMax, 1}, duration)
               .SetLoops(-1, engine::LoopType::PingPong);
}

void UI_Effects::StopPulse() {
  // Without a running pulse the scale is left alone, so a call after a hide does not make the
  // object reappear.
  if (!pulse_.IsActive()) {
    return;
  }
  pulse_.Kill();
  // Killing the pulse can leave the scale partway, so it is reset.
  rect().localScale = {1, 1, 1};
}

void UI_Effects::OnDestroy() {
  // The tweens are created through the world, so they are ended here along with the object they
  // scale.
  scaleTween_.Kill();
  pulse_.Kill();
}

void UI_Effects::StartScaleTween(engine::Vector3 to, float duration, engine::Ease ease, float delay) {
  // A new scale animation replaces the one running (a hide right after a show shrinks from where it is).
  scaleTween_.Kill();
  pulse_.Kill();
  scaleTween_ = world().tweens().Scale(gameObject(), to, duration).SetEase(ease).SetDelay(delay);
}

}  // namespace Tavol_UI
