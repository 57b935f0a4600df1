/*
 * Checks the easing curves against a table of expected values and checks that curve names convert
 * in both directions. The first test walks the table and compares each curve at 0, a quarter, a
 * half and 1, then outside that range. The second walks the enum by index up to kEaseCount, so it
 * relies on the enum values running from 0 without gaps.
 */
#include <gtest/gtest.h>

#include "engine/tween/Ease.h"

namespace {

using engine::Ease;

struct EaseCase {
  Ease ease;
  float atQuarter;  // NaN: not checked
  float atHalf;
};

// Values of the standard curves (Penner's equations, the spring of the usual tween libraries).
const EaseCase kCases[] = {
    {Ease::Linear, 0.25f, 0.5f},
    {Ease::EaseInQuad, 0.0625f, 0.25f},
    {Ease::EaseOutQuad, 0.4375f, 0.75f},
    {Ease::EaseInOutQuad, 0.125f, 0.5f},
    {Ease::EaseInCubic, 0.015625f, 0.125f},
    {Ease::EaseOutCubic, 0.578125f, 0.875f},
    {Ease::EaseInOutCubic, 0.0625f, 0.5f},
    {Ease::EaseInQuart, 0.00390625f, 0.0625f},
    {Ease::EaseOutQuart, 0.68359375f, 0.9375f},
    {Ease::EaseInOutQuart, 0.03125f, 0.5f},
    {Ease::EaseInQuint, 0.0009765625f, 0.03125f},
    {Ease::EaseOutQuint, 0.7626953f, 0.96875f},
    {Ease::EaseInOutQuint, 0.015625f, 0.5f},
    {Ease::EaseInSine, 0.0761205f, 0.2928932f},
    {Ease::EaseOutSine, 0.3826834f, 0.7071068f},
    {Ease::EaseInOutSine, 0.1464466f, 0.5f},
    {Ease::EaseInExpo, 0.0055243f, 0.03125f},
    {Ease::EaseOutExpo, 0.8232233f, 0.96875f},
    {Ease::EaseInOutExpo, 0.015625f, 0.5f},
    {Ease::EaseInCirc, 0.0317542f, 0.1339746f},
    {Ease::EaseOutCirc, 0.6614378f, 0.8660254f},
    {Ease::EaseInOutCirc, 0.0669873f, 0.5f},
    {Ease::EaseInBack, -0.0641365f, -0.0876975f},
    {Ease::EaseOutBack, 0.8174097f, 1.0876975f},
    {Ease::EaseInOutBack, -0.0996818f, 0.5f},
    {Ease::EaseInElastic, -0.0055243f, -0.015625f},
    {Ease::EaseOutElastic, 0.9116117f, 1.015625f},
    {Ease::EaseInOutElastic, 0.0119694f, 0.5f},
    {Ease::EaseInBounce, 0.0273438f, 0.234375f},
    {Ease::EaseOutBounce, 0.4726563f, 0.765625f},
    {Ease::EaseInOutBounce, 0.1171875f, 0.5f},
    {Ease::Spring, 0.6633367f, 1.0510158f},
};

TEST(Ease, EveryCurveStartsAtZeroEndsAtOneAndPassesItsKnownPoints) {
  // Only the counts are compared, so each curve needs exactly one row. The assertion ends the test
  // before any value is checked.
  ASSERT_EQ(std::size(kCases), static_cast<std::size_t>(engine::kEaseCount)) << "a curve has no case";
  for (const EaseCase& c : kCases) {
    SCOPED_TRACE(std::string(engine::EaseName(c.ease)));
    EXPECT_FLOAT_EQ(engine::EaseValue(c.ease, 0), 0);
    EXPECT_FLOAT_EQ(engine::EaseValue(c.ease, 1), 1);
    // The table holds rounded decimals, hence an absolute tolerance here, while the two ends above
    // must match almost to the bit.
    EXPECT_NEAR(engine::EaseValue(c.ease, 0.25f), c.atQuarter, 2e-5);
    EXPECT_NEAR(engine::EaseValue(c.ease, 0.5f), c.atHalf, 2e-5);
    // Outside 0..1 the progress is clamped.
    EXPECT_FLOAT_EQ(engine::EaseValue(c.ease, -0.5f), 0);
    EXPECT_FLOAT_EQ(engine::EaseValue(c.ease, 1.5f), 1);
  }
}

TEST(Ease, NamesMatchTheirCurvesBothWays) {
  for (int i = 0; i < engine::kEaseCount; ++i) {
    const auto ease = static_cast<Ease>(i);
    Ease back = Ease::Linear;
    // An assertion, because after a failed lookup there is no converted value to compare.
    ASSERT_TRUE(engine::EaseFromName(engine::EaseName(ease), back)) << i;
    EXPECT_EQ(back, ease) << engine::EaseName(ease);
  }
  EXPECT_EQ(engine::EaseName(Ease::EaseOutBack), "EaseOutBack");
  // Starts from a value other than the first curve, so that a failed lookup which reset the output
  // would show.
  Ease out = Ease::Spring;
  EXPECT_FALSE(engine::EaseFromName("EaseSideways", out));
  EXPECT_EQ(out, Ease::Spring);
}

}  // namespace
