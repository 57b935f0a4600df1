/*
 * Runs tweens inside a World frame by frame and checks the animated values, the callbacks and the
 * handles at chosen frames. Each tween test builds its own World, starts tweens on its objects and
 * then advances time, since a tween moves only as the world steps. A frame lasts 1/60 s unless a
 * test passes its own step, so 30 frames are half a second. The last test exercises TweenPath by
 * itself, without a world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/World.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/UiSpace.h"

namespace {

using engine::Ease;
using engine::GameObject;
using engine::LoopType;
using engine::TweenHandle;
using engine::TweenPath;
using engine::Vector2;
using engine::Vector3;
using engine::World;

// Absolute tolerance for values that went through float interpolation. Many end values are
// compared exactly instead, because a finishing tween has to land on its target, not near it.
constexpr float kTol = 1e-3f;

TEST(Tween, FluentScaleReachesItsEndOnTheLastFrameAndCompletesOnce) {
  World world;
  GameObject& object = world.CreateObject("box");
  int completed = 0;
  world.tweens().Scale(object, {2, 3, 1}, 0.5f).SetEase(Ease::Linear).SetOnComplete([&] { ++completed; });

  // Half of the 30 frames with a linear ease: x goes from 1 to 2 and stands at 1.5, y goes from 1
  // to 3 and stands at 2.
  world.RunFrames(15);  // 0.25 s
  EXPECT_NEAR(object.rect().localScale.x, 1.5f, kTol);
  EXPECT_NEAR(object.rect().localScale.y, 2.0f, kTol);
  // Frame 29, one short of the end, so the completion callback must not have run yet.
  world.RunFrames(14);
  EXPECT_EQ(completed, 0);
  world.Step();  // 0.5 s
  EXPECT_EQ(object.rect().localScale, (Vector3{2, 3, 1}));
  EXPECT_EQ(completed, 1);
  world.RunFrames(10);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(world.tweens().ActiveCount(), 0u);
}

TEST(Tween, DelayStartsOnTheExactFrameAndReadsTheStartValueThen) {
  World world;
  GameObject& object = world.CreateObject("box");
  std::vector<std::uint64_t> updateFrames;
  std::uint64_t completedFrame = 0;
  TweenHandle handle = world.tweens()
                           .Scale(object, {4, 4, 4}, 0.25f)
                           .SetDelay(0.5f)
                           .SetOnUpdate([&](float) { updateFrames.push_back(world.clock().frameCount()); })
                           .SetOnComplete([&] { completedFrame = world.clock().frameCount(); });
  world.RunFrames(10);
  object.rect().localScale = {2, 2, 2};  // changed during the delay: the tween starts from here
  // Frame 29 is the last one inside the delay. A waiting tween reports no updates but already
  // counts as active.
  world.RunFrames(19);
  EXPECT_TRUE(updateFrames.empty());
  EXPECT_TRUE(handle.IsActive());
  world.Step();  // frame 30, 0.5 s
  ASSERT_EQ(updateFrames.size(), 1u);
  EXPECT_EQ(updateFrames.front(), 30u);
  // The first update is at progress 0, so the scale is still the 2 set during the delay. A start
  // value read at creation would have given 1 here.
  EXPECT_NEAR(object.rect().localScale.x, 2.0f, kTol);
  // The 0.25 s of the tween are 15 frames counted from frame 30, which puts completion on frame
  // 45.
  world.RunFrames(15);
  EXPECT_EQ(completedFrame, 45u);
  EXPECT_EQ(object.rect().localScale, (Vector3{4, 4, 4}));
}

TEST(Tween, ZeroDurationPutsTheEndValueAndCompletesAtTheNextUpdate) {
  World world;
  GameObject& object = world.CreateObject("box");
  int completed = 0;
  world.tweens().AnchoredPosition(object, {30, -40}, 0).SetOnComplete([&] { ++completed; });
  world.Step();
  EXPECT_EQ(object.rect().anchoredPosition, (Vector2{30, -40}));
  EXPECT_EQ(completed, 1);
  // Further frames show that the finished tween does not run its callback again.
  world.RunFrames(3);
  EXPECT_EQ(completed, 1);
}

// A behaviour that starts a zero-length tween from its Update: it lands in the same frame.
class StartsTweenInUpdate : public engine::Behaviour {
 public:
  bool done = false;

 protected:
  void Update() override {
    // Update runs every frame; without this guard each frame would start another tween.
    if (started_) return;
    started_ = true;
    // The callback keeps a plain pointer to this component, so the component has to exist until
    // the tween completes.
    world().tweens().Rotation(gameObject(), 90, 0).SetOnComplete([this] { done = true; });
  }

 private:
  bool started_ = false;
};

TEST(Tween, ZeroDurationFromABehaviourLandsInTheSameFrame) {
  World world;
  GameObject& object = world.CreateObject("spinner");
  auto& starter = object.AddComponent<StartsTweenInUpdate>();
  // A single step is enough only if behaviours update before the tweens advance within the frame.
  world.Step();
  EXPECT_TRUE(starter.done);
  EXPECT_FLOAT_EQ(object.rect().rotation, 90);
}

// One looping scenario. The samples must be in ascending frame order and not go past frame 60,
// because the test advances by the difference between neighbouring entries.
struct LoopCase {
  const char* name;
  int cycles;
  LoopType type;
  std::vector<std::pair<int, float>> samples;  // frame (at 4 frames per second) -> value
  int completions;
  float finalValue;  // after 15 s
};

// Time divided by the one-second cycle gives the cycle and the place in it. Frame 5 is 1.25 s, a
// quarter into the second cycle: 0.25 when restarting, 0.75 when a ping-pong runs backwards. Frame
// 9 is 2.25 s, where the third cycle runs forwards again and gives 0.25.
TEST(Tween, LoopsRestartOrPingPongForTheirCountOrWithoutEnd) {
  // One-second cycles from 0 to 1, linear, sampled at quarter seconds.
  const LoopCase cases[] = {
      {"restart x3", 3, LoopType::Restart, {{1, 0.25f}, {5, 0.25f}, {10, 0.5f}, {11, 0.75f}}, 1, 1},
      {"ping-pong x2 ends at start", 2, LoopType::PingPong, {{1, 0.25f}, {5, 0.75f}, {7, 0.25f}}, 1, 0},
      {"ping-pong x3 ends at end", 3, LoopType::PingPong, {{1, 0.25f}, {5, 0.75f}, {9, 0.25f}}, 1, 1},
      {"endless ping-pong",
       -1,
       LoopType::PingPong,
       {{41, 0.25f}, {45, 0.75f}},
       0,
       1},  // 15 s: the 16th cycle, backwards, begins
      {"endless restart", -1, LoopType::Restart, {{41, 0.25f}, {47, 0.75f}}, 0, 0},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    GameObject& owner = world.CreateObject("owner");
    // Lies outside the tweened range, so a callback that never ran cannot pass for a real value.
    float value = -1;
    int completions = 0;
    TweenHandle h = world.tweens()
                        .Value(owner, 0, 1, 1.0f, [&](float v) { value = v; })
                        .SetLoops(c.cycles, c.type)
                        .SetOnComplete([&] { ++completions; });
    int frame = 0;
    for (const auto& [at, expected] : c.samples) {
      // RunFrames counts from the present frame, hence the subtraction: after frame 1, reaching
      // frame 5 takes 4 more.
      world.RunFrames(at - frame, 0.25);
      frame = at;
      EXPECT_NEAR(value, expected, kTol) << "frame " << at;
    }
    world.RunFrames(60 - frame, 0.25);  // 15 s: well past every counted loop
    EXPECT_EQ(completions, c.completions);
    // A negative count means endless, and only those tweens may still be active after 15 s.
    EXPECT_EQ(h.IsActive(), c.cycles < 0);
    // Counted loops keep the value their last cycle ended on. The endless restart has just wrapped
    // to the start of a new cycle and reads 0.
    EXPECT_NEAR(value, c.finalValue, kTol);
  }
}

TEST(Tween, KillStopsWhereItIsAndKillWithCompleteJumpsToTheEnd) {
  World world;
  GameObject& a = world.CreateObject("a");
  int completed = 0;
  TweenHandle plain = world.tweens().Scale(a, {3, 3, 3}, 1).SetOnComplete([&] { ++completed; });
  world.RunFrames(30);
  plain.Kill();
  // Copied right after the kill, then compared once the tween's original one-second end has
  // passed. Halfway from 1 to 3 is 2.
  const Vector3 stopped = a.rect().localScale;
  world.RunFrames(60);
  EXPECT_EQ(a.rect().localScale, stopped);
  EXPECT_NEAR(stopped.x, 2.0f, kTol);
  EXPECT_EQ(completed, 0);
  EXPECT_FALSE(plain.IsActive());

  TweenHandle finished = world.tweens().AnchoredPosition(a, {10, 10}, 1).SetOnComplete([&] { ++completed; });
  world.Step();
  // Completing through the manager takes effect inside the call: the end value and the callback
  // are checked without another step.
  world.tweens().Kill(finished.id(), /*complete=*/true);
  EXPECT_EQ(a.rect().anchoredPosition, (Vector2{10, 10}));
  EXPECT_EQ(completed, 1);
  finished.Kill(true);  // already over: nothing more
  EXPECT_EQ(completed, 1);
}

TEST(Tween, KillAllOfATargetLeavesOtherObjectsTweens) {
  World world;
  GameObject& a = world.CreateObject("a");
  auto& image = a.AddComponent<engine::Image>();
  GameObject& b = world.CreateObject("b");
  world.tweens().Scale(a, {2, 2, 2}, 1);
  // This tween animates a component, yet it belongs to the object that carries it, so it counts
  // among the two that KillAll(a) reports.
  world.tweens().Alpha(image, 0, 1);
  world.tweens().Scale(b, {2, 2, 2}, 1);
  world.Step();
  EXPECT_TRUE(world.tweens().IsTweening(a));
  EXPECT_EQ(world.tweens().KillAll(a), 2);
  EXPECT_FALSE(world.tweens().IsTweening(a));
  EXPECT_TRUE(world.tweens().IsTweening(b));
  world.RunFrames(60);
  EXPECT_EQ(b.rect().localScale, (Vector3{2, 2, 2}));
  // One frame moved the scale by roughly a sixtieth of the way from 1 to 2. A tween that had
  // survived would have reached 2 by now.
  EXPECT_LT(a.rect().localScale.x, 1.1f);
}

TEST(Tween, DiesSilentlyWithItsDestroyedTarget) {
  World world;
  GameObject& parent = world.CreateObject("panel");
  GameObject& star = world.CreateObject("star", &parent);
  int completed = 0;
  int updates = 0;
  TweenHandle handle = world.tweens()
                           .MovePath(star, TweenPath::CatmullRom({{0, 0}, {50, 80}, {100, 0}}), 1)
                           .SetOnUpdate([&](float) { ++updates; })
                           .SetOnComplete([&] { ++completed; });
  // Half of the one-second path, so the tween is still in full motion when its target goes away.
  world.RunFrames(30);
  const int updatesBefore = updates;
  world.Destroy(parent);  // takes the star with it at the end of the frame
  world.RunFrames(60);
  EXPECT_EQ(completed, 0);
  EXPECT_LE(updates, updatesBefore + 1);  // the frame of the Destroy call still ran
  EXPECT_FALSE(handle.IsActive());
  // Setters on a dead handle can still be chained, and asking for completion must not bring the
  // callback back.
  handle.SetEase(Ease::EaseInQuad).Kill(true);  // a dead handle does nothing
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(world.tweens().ActiveCount(), 0u);
}

// The object stays alive here, so its life alone would not end the tween. The component has to be
// checked separately, which is what TweenState::component is for.
TEST(Tween, DiesSilentlyWhenOnlyItsComponentIsDestroyed) {
  World world;
  GameObject& object = world.CreateObject("icon");
  auto& image = object.AddComponent<engine::Image>();
  int completed = 0;
  world.tweens().Fill(image, 0, 1).SetOnComplete([&] { ++completed; });
  world.RunFrames(10);
  world.Destroy(image);
  world.RunFrames(60);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(world.tweens().ActiveCount(), 0u);
}

TEST(Tween, CallbacksMayChainNewTweensAndKillOthers) {
  World world;
  GameObject& a = world.CreateObject("a");
  GameObject& b = world.CreateObject("b");
  TweenHandle other = world.tweens().Scale(b, {5, 5, 5}, 10);
  bool secondDone = false;
  // This callback runs while the world is stepping its tweens, so the set of running tweens
  // shrinks and grows in the middle of an update. The other tween lasts 10 s and cannot have ended
  // by itself.
  world.tweens().Scale(a, {2, 2, 2}, 0.5f).SetOnComplete([&] {
    other.Kill();
    world.tweens().Scale(a, {1, 1, 1}, 0.5f).SetOnComplete([&] { secondDone = true; });
  });
  world.RunFrames(30);
  EXPECT_FALSE(other.IsActive());
  // One frame more than the 0.5 s needs, which leaves room for the chained tween to begin on the
  // frame after its creation.
  world.RunFrames(31);
  EXPECT_TRUE(secondDone);
  EXPECT_NEAR(a.rect().localScale.x, 1.0f, kTol);
}

TEST(Tween, TransparencyColourAndFillTweensReachTheirTargets) {
  World world;
  GameObject& panel = world.CreateObject("panel");
  auto& group = panel.AddComponent<engine::CanvasGroup>();
  GameObject& icon = world.CreateObject("icon", &panel);
  auto& image = icon.AddComponent<engine::Image>();
  image.type = engine::ImageType::Filled;
  EXPECT_TRUE(world.tweens().Alpha(panel, 0.2f, 0.5f).IsActive());  // the group, not the image
  // Three tweens run at once on the same panel and icon. Each must change its own property only:
  // the colour's alpha has to end at 0.5 although the group fades to 0.2.
  world.tweens().ColorTo(image, {1, 0, 0, 0.5f}, 0.5f);
  world.tweens().Fill(image, 0.25f, 0.5f).SetEase(Ease::EaseOutQuad);
  GameObject& bare = world.CreateObject("bare");
  // With neither a canvas group nor a graphic there is nothing to fade, and the returned handle is
  // inactive from the start.
  EXPECT_FALSE(world.tweens().Alpha(bare, 0, 1).IsActive());
  world.RunFrames(30);
  EXPECT_FLOAT_EQ(group.alpha, 0.2f);
  EXPECT_EQ(image.color, (engine::Color{1, 0, 0, 0.5f}));
  EXPECT_FLOAT_EQ(image.fillAmount(), 0.25f);
}

TEST(Tween, LocalPositionTweenEndsAtTheLocalPositionAskedFor) {
  World world;
  GameObject& root = world.CreateObject("canvas");
  root.rect().Stretch();
  GameObject& bird = world.CreateObject("bird", &root);
  bird.rect().anchorMin = bird.rect().anchorMax = {0, 0};  // anchored to the bottom-left corner
  bird.rect().anchoredPosition = {100, 100};
  const Vector2 start = engine::LocalPositionOf(bird);
  // The canvas is 1280 by 800 and local positions count from its centre, so a point 100 in from
  // the bottom-left corner is at (-540, -300).
  EXPECT_EQ(start, (Vector2{100 - 640, 100 - 400}));
  const Vector2 goal{start.x + 400, start.y + 400};
  world.tweens().LocalPosition(bird, goal, 1.5f);
  world.RunFor(1.5);
  EXPECT_NEAR(engine::LocalPositionOf(bird).x, goal.x, kTol);
  EXPECT_NEAR(engine::LocalPositionOf(bird).y, goal.y, kTol);
  // The goal is given in local space but the stored position is relative to the anchor. Both must
  // shift by the same 400, from 100 to 500.
  EXPECT_EQ(bird.rect().anchoredPosition, (Vector2{500, 500}));
}

TEST(Tween, PathMovesAtEvenSpeedAndCanFaceItsDirection) {
  World world;
  GameObject& star = world.CreateObject("star");
  // An L of two equal legs: half the time is the corner, whatever the spacing of the points.
  world.tweens().MovePath(star, TweenPath::Linear({{0, 0}, {100, 0}, {100, 100}}), 1).SetOrientToPath(true);
  // A quarter of the time covers a quarter of the length: 0.25 * 200 = 50, still on the horizontal
  // leg, where the rotation is 0.
  world.RunFrames(15, 1.0 / 60);
  EXPECT_NEAR(star.rect().anchoredPosition.x, 50, 0.5f);
  EXPECT_NEAR(star.rect().anchoredPosition.y, 0, 0.5f);
  EXPECT_NEAR(star.rect().rotation, 0, 0.5f);
  // Frame 45 is 0.75 s, or 150 along the path: the first leg of 100 plus 50 up the second.
  // Travelling straight up is a rotation of 90 degrees.
  world.RunFrames(30);
  EXPECT_NEAR(star.rect().anchoredPosition.x, 100, 0.5f);
  EXPECT_NEAR(star.rect().anchoredPosition.y, 50, 0.5f);
  EXPECT_NEAR(star.rect().rotation, 90, 0.5f);
  world.RunFrames(15);
  EXPECT_EQ(star.rect().anchoredPosition, (Vector2{100, 100}));
}

TEST(TweenPath, CurvesPassThroughTheirAnchorsAndFollowTheirTangents) {
  const TweenPath catmull = TweenPath::CatmullRom({{0, 0}, {50, 50}, {100, 0}});
  EXPECT_EQ(catmull.Evaluate(0), (Vector2{0, 0}));
  EXPECT_NEAR(catmull.Evaluate(1).x, 100, kTol);
  // Symmetric: the middle of its length is the middle point.
  EXPECT_NEAR(catmull.Evaluate(0.5f).x, 50, 0.5f);
  EXPECT_NEAR(catmull.Evaluate(0.5f).y, 50, 0.5f);
  // The two straight chords add up to about 141.4, and a curve through the same points cannot be
  // shorter. The 1 is slack, as the length is measured from samples.
  EXPECT_GT(catmull.Length(), 2 * std::sqrt(2.0f) * 50 - 1);

  // Anchor, out-tangent, in-tangent, anchor: a symmetric arch peaking at 0.75 of the handles' height.
  TweenPath bezier = TweenPath::Bezier({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
  EXPECT_NEAR(bezier.Evaluate(0.5f).x, 50, 0.5f);
  EXPECT_NEAR(bezier.Evaluate(0.5f).y, 75, 0.5f);
  EXPECT_GT(bezier.Tangent(0).y, 0);  // leaves upwards, along its out-tangent
  // The in-tangent handle lies above the end anchor, so the curve arrives there heading down.
  EXPECT_LT(bezier.Tangent(1).y, 0);
  // Index 3 is the last anchor of the single cubic segment; evaluating at 1 must then give the new
  // point.
  bezier.SetPoint(3, {200, 0});  // the end point moved onto a new destination
  EXPECT_NEAR(bezier.Evaluate(1).x, 200, kTol);

  // Too few points leave the path at its first one. A Bezier segment needs four points, so two do
  // not form a curve.
  EXPECT_EQ(TweenPath::Linear({{7, 8}}).Evaluate(0.5f), (Vector2{7, 8}));
  EXPECT_EQ(TweenPath::Bezier({{1, 1}, {2, 2}}).Evaluate(1), (Vector2{1, 1}));
}

}  // namespace
