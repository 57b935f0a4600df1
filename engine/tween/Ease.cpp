/*
 * Turns a fraction of a tween's time into eased progress, using a table that holds one plain
 * function per curve. EaseValue clamps the time, settles the two ends itself and calls the table's
 * function for what lies between. The same table gives the names for EaseName and the reverse
 * search of EaseFromName. Lookups by enum use the value as an index and never check the entry's
 * own ease field, so the rows must stay in the order of the enum.
 */
#include "engine/tween/Ease.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Sets how far the Back curves swing past their ends. With this value EaseInBack dips to about
// -0.1 near t = 0.42 before it rises.
constexpr float kBackOvershoot = 1.70158f;

// Joins four parabolas of equal steepness that meet at height 1, because n equals d * d. At the
// first joint, t = 1 / 2.75, the value is n * t * t = 1. Each later arc is centred on its low
// point, so t = 0.5 falls in the second arc, becomes about -0.045 and gives 0.765625.
float OutBounce(float t) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// The factor 2^(power - 1) brings the first half to exactly 0.5 at the middle, where the mirrored
// second half takes over. With power 2, t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
float InOutPower(float t, float power) {
  return t < 0.5f ? std::pow(2, power - 1) * std::pow(t, power) : 1 - std::pow(-2 * t + 2, power) / 2;
}

struct EaseEntry {
  Ease ease;
  std::string_view name;
  // A plain function pointer, so a curve's lambda cannot capture anything.
  float (*fn)(float);
};

// The one table of curves: every ease's name and function, in enum order.
constexpr std::array<EaseEntry, kEaseCount> kEases{{
    {Ease::Linear, "Linear", [](float t) { return t; }},
    {Ease::EaseInQuad, "EaseInQuad", [](float t) { return t * t; }},
    {Ease::EaseOutQuad, "EaseOutQuad", [](float t) { return 1 - (1 - t) * (1 - t); }},
    {Ease::EaseInOutQuad, "EaseInOutQuad", [](float t) { return InOutPower(t, 2); }},
    {Ease::EaseInCubic, "EaseInCubic", [](float t) { return t * t * t; }},
    {Ease::EaseOutCubic, "EaseOutCubic", [](float t) { return 1 - std::pow(1 - t, 3.0f); }},
    {Ease::EaseInOutCubic, "EaseInOutCubic", [](float t) { return InOutPower(t, 3); }},
    {Ease::EaseInQuart, "EaseInQuart", [](float t) { return t * t * t * t; }},
    {Ease::EaseOutQuart, "EaseOutQuart", [](float t) { return 1 - std::pow(1 - t, 4.0f); }},
    {Ease::EaseInOutQuart, "EaseInOutQuart", [](float t) { return InOutPower(t, 4); }},
    {Ease::EaseInQuint, "EaseInQuint", [](float t) { return t * t * t * t * t; }},
    {Ease::EaseOutQuint, "EaseOutQuint", [](float t) { return 1 - std::pow(1 - t, 5.0f); }},
    {Ease::EaseInOutQuint, "EaseInOutQuint", [](float t) { return InOutPower(t, 5); }},
    {Ease::EaseInSine, "EaseInSine", [](float t) { return 1 - std::cos(t * kPi / 2); }},
    {Ease::EaseOutSine, "EaseOutSine", [](float t) { return std::sin(t * kPi / 2); }},
    {Ease::EaseInOutSine, "EaseInOutSine", [](float t) { return -(std::cos(kPi * t) - 1) / 2; }},
    {Ease::EaseInExpo, "EaseInExpo", [](float t) { return t <= 0 ? 0.0f : std::pow(2.0f, 10 * t - 10); }},
    {Ease::EaseOutExpo, "EaseOutExpo", [](float t) { return t >= 1 ? 1.0f : 1 - std::pow(2.0f, -10 * t); }},
    {Ease::EaseInOutExpo, "EaseInOutExpo",
     [](float t) {
       // The formula alone would give 2^-10 / 2, about 0.0005, at t = 0 and miss 1 by as much at
       // the other end.
       if (t <= 0) return 0.0f;
       if (t >= 1) return 1.0f;
       return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
     }},
    {Ease::EaseInCirc, "EaseInCirc", [](float t) { return 1 - std::sqrt(1 - t * t); }},
    {Ease::EaseOutCirc, "EaseOutCirc", [](float t) { return std::sqrt(1 - (t - 1) * (t - 1)); }},
    {Ease::EaseInOutCirc, "EaseInOutCirc",
     [](float t) {
       // Both roots reach zero at t = 0.5, so the halves meet at 0.5. Outside 0..1 the radicand
       // would turn negative and give NaN, so t must arrive clamped.
       return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                       : (std::sqrt(1 - (-2 * t + 2) * (-2 * t + 2)) + 1) / 2;
     }},
    {Ease::EaseInBack, "EaseInBack",
     [](float t) { return t * t * ((kBackOvershoot + 1) * t - kBackOvershoot); }},
    {Ease::EaseOutBack, "EaseOutBack",
     [](float t) {
       const float u = t - 1;
       return 1 + u * u * ((kBackOvershoot + 1) * u + kBackOvershoot);
     }},
    {Ease::EaseInOutBack, "EaseInOutBack",
     [](float t) {
       // With this scaled overshoot both halves still give 0.5 at t = 0.5, whatever the value of
       // c.
       constexpr float c = kBackOvershoot * 1.525f;
       return t < 0.5f ? (4 * t * t * ((c + 1) * 2 * t - c)) / 2
                       : ((2 * t - 2) * (2 * t - 2) * ((c + 1) * (t * 2 - 2) + c) + 2) / 2;
     }},
    {Ease::EaseInElastic, "EaseInElastic",
     [](float t) {
       if (t <= 0) return 0.0f;
       if (t >= 1) return 1.0f;
       return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * kPi / 3));
     }},
    {Ease::EaseOutElastic, "EaseOutElastic",
     [](float t) {
       if (t <= 0) return 0.0f;
       if (t >= 1) return 1.0f;
       return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * kPi / 3)) + 1;
     }},
    {Ease::EaseInOutElastic, "EaseInOutElastic",
     [](float t) {
       if (t <= 0) return 0.0f;
       if (t >= 1) return 1.0f;
       // The sine's argument is -pi / 2 at t = 0.5, so both halves give 0.5 there and the curve
       // has no jump.
       constexpr float c = 2 * kPi / 4.5f;
       return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c)) / 2
                       : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c)) / 2 + 1;
     }},
    {Ease::EaseInBounce, "EaseInBounce", [](float t) { return 1 - OutBounce(1 - t); }},
    {Ease::EaseOutBounce, "EaseOutBounce", [](float t) { return OutBounce(t); }},
    {Ease::EaseInOutBounce, "EaseInOutBounce",
     [](float t) { return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2; }},
    // Overshoots and settles like a spring: a fading sine on top of the straight line.
    {Ease::Spring, "Spring",
     [](float t) {
       // The power needs 1 - t to be non-negative, since a negative base with the exponent 2.2
       // gives NaN. At t = 1 the sine term and the extra stretch both vanish, which leaves 1.
       return (std::sin(t * kPi * (0.2f + 2.5f * t * t * t)) * std::pow(1 - t, 2.2f) + t) *
              (1 + 1.2f * (1 - t));
     }},
}};

}  // namespace

// Only the time is clamped, not the result: the Back and Elastic curves return values below 0 or
// above 1 on the way.
float EaseValue(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const auto index = static_cast<std::size_t>(ease);
  // A negative enum value becomes a huge index in the cast, so this one test catches both
  // directions and falls back to the straight line.
  if (index >= kEases.size()) return t;
  // The exact ends, whatever the rounding of the formulas.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return kEases[index].fn(t);
}

// An ease outside the table is named "Linear", which matches how EaseValue treats it.
std::string_view EaseName(Ease ease) {
  const auto index = static_cast<std::size_t>(ease);
  return index < kEases.size() ? kEases[index].name : std::string_view("Linear");
}

// The match is exact, including case. On failure `out` keeps its old value, so a caller can put a
// default there first.
bool EaseFromName(std::string_view name, Ease& out) {
  for (const EaseEntry& entry : kEases) {
    if (entry.name == name) {
      out = entry.ease;
      return true;
    }
  }
  return false;
}

}  // namespace engine
