#include "app/core/UI_Effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace Tavol_UI {
namespace {

engine::Vector3 LerpScale(engine::Vector3 from, engine::Vector3 to, float k) {
  return {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k, from.z + (to.z - from.z) * k};
}

float OutBounce(float t) {
  constexpr float n1 = 7.5625f;
  constexpr float d1 = 2.75f;
  if (t < 1 / d1) return n1 * t * t;
  if (t < 2 / d1) {
    t -= 1.5f / d1;
    return n1 * t * t + 0.75f;
  }
  if (t < 2.5f / d1) {
    t -= 2.25f / d1;
    return n1 * t * t + 0.9375f;
  }
  t -= 2.625f / d1;
  return n1 * t * t + 0.984375f;
}

// Overshoots and settles, like a spring let go.
float Spring(float t) {
  const float pi = std::numbers::pi_v<float>;
  const float s = (std::sin(t * pi * (0.2f + 2.5f * t * t * t)) * std::pow(1.0f - t, 2.2f) + t) *
                  (1.0f + 1.2f * (1.0f - t));
  return s;
}

}  // namespace

float Ease(TAnimationEase ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case TAnimationEase::LINEAR:
      return t;
    case TAnimationEase::BOUNCE:
      return OutBounce(t);
    case TAnimationEase::SPRING:
      return t >= 1.0f ? 1.0f : Spring(t);
    case TAnimationEase::EASE_IN:
      return t * t;
    case TAnimationEase::EASE_OUT:
      return 1.0f - (1.0f - t) * (1.0f - t);
  }
  return t;
}

void UI_Effects::ShowWithScale(float duration, TAnimationEase ease, float delay) {
  ShowWithCustomScale({1, 1, 1}, duration, ease, delay);
}

void UI_Effects::ShowWithCustomScale(engine::Vector3 finalScale, float duration, TAnimationEase ease,
                                     float delay) {
  rect().localScale = {0, 0, 0};
  StartScaleTween(finalScale, duration, ease, delay);
}

void UI_Effects::HideWithScale(float duration, float delay) {
  StartScaleTween({0, 0, 0}, duration, TAnimationEase::LINEAR, delay);
}

void UI_Effects::StartPulse(float duration, float scaleMax) {
  StopTask(pulse_);
  rect().localScale = {1, 1, 1};
  pulsing_ = true;
  pulse_ = StartTask(Pulse(duration, {scaleMax, scaleMax, 1}));
}

void UI_Effects::StopPulse() {
  if (!pulsing_) {
    return;
  }
  StopTask(pulse_);
  pulse_ = {};
  pulsing_ = false;
  rect().localScale = {1, 1, 1};
}

void UI_Effects::OnDisable() {
  // Tasks stop with the object; a pulse is then over.
  pulsing_ = false;
}

void UI_Effects::StartScaleTween(engine::Vector3 to, float duration, TAnimationEase ease, float delay) {
  StopTask(scaleTween_);
  scaleTween_ = StartTask(ScaleTween(to, duration, ease, delay));
}

engine::Task UI_Effects::ScaleTween(engine::Vector3 to, float duration, TAnimationEase ease, float delay) {
  if (delay > 0) {
    co_await engine::WaitForSeconds(delay);
  }
  const engine::Vector3 from = rect().localScale;
  const double start = world().clock().time();
  while (duration > 0) {
    const double elapsed = world().clock().time() - start;
    if (elapsed + engine::kTimeEpsilon >= duration) {
      break;
    }
    rect().localScale = LerpScale(from, to, Ease(ease, static_cast<float>(elapsed / duration)));
    co_await engine::NextFrame();
  }
  rect().localScale = to;
}

engine::Task UI_Effects::Pulse(float duration, engine::Vector3 peak) {
  const engine::Vector3 rest{1, 1, 1};
  bool outwards = true;
  double legStart = world().clock().time();
  while (true) {
    const double elapsed = world().clock().time() - legStart;
    float k = duration > 0 ? static_cast<float>(elapsed / duration) : 1.0f;
    if (k >= 1.0f) {
      rect().localScale = outwards ? peak : rest;
      outwards = !outwards;
      legStart += duration > 0 ? duration : 0;
      if (duration <= 0) {
        legStart = world().clock().time();
      }
      co_await engine::NextFrame();
      continue;
    }
    rect().localScale = outwards ? LerpScale(rest, peak, k) : LerpScale(peak, rest, k);
    co_await engine::NextFrame();
  }
}

}  // namespace Tavol_UI
