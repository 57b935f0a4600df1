#pragma once

#include <array>
#include <string_view>

namespace engine {

// The ease curves of the tween library, the standard ones of the usual tweening libraries (Penner's
// equations; Spring is the damped overshoot "spring" curve of those libraries). All map 0 to 0 and 1 to 1.
enum class Ease {
  Linear,
  EaseInQuad,
  EaseOutQuad,
  EaseInOutQuad,
  EaseInCubic,
  EaseOutCubic,
  EaseInOutCubic,
  EaseInQuart,
  EaseOutQuart,
  EaseInOutQuart,
  EaseInQuint,
  EaseOutQuint,
  EaseInOutQuint,
  EaseInSine,
  EaseOutSine,
  EaseInOutSine,
  EaseInExpo,
  EaseOutExpo,
  EaseInOutExpo,
  EaseInCirc,
  EaseOutCirc,
  EaseInOutCirc,
  EaseInBack,
  EaseOutBack,
  EaseInOutBack,
  EaseInElastic,
  EaseOutElastic,
  EaseInOutElastic,
  EaseInBounce,
  EaseOutBounce,
  EaseInOutBounce,
  Spring,
};

inline constexpr int kEaseCount = static_cast<int>(Ease::Spring) + 1;

// The curve's value at t (clamped to 0..1).
float EaseValue(Ease ease, float t);
// "EaseOutBack" and so on.
std::string_view EaseName(Ease ease);
// False for an unknown name.
bool EaseFromName(std::string_view name, Ease& out);

}  // namespace engine
