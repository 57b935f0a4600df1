/*
 * Drives an Animator through a small state machine and checks what it enters, samples and records.
 * Setting a parameter changes no state by itself; transitions are evaluated when the world steps,
 * so the tests set, step and then look. BirdController supplies the shared graph, while the last
 * test runs without one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Animator.h"

namespace {

using engine::Animator;
using engine::AnimatorController;
using engine::GameObject;
using engine::World;

constexpr double kFrame = 1.0 / 60;

// The bird of the jokers panel: resting, flying one way or the other, back on "Reset".
std::shared_ptr<AnimatorController> BirdController(std::vector<float>* flySamples = nullptr) {
  // Idle leaves on a trigger or while "win" is true. The two flights have no trigger on their way
  // back and leave when their 1.5 s are over. "Reset" belongs to no particular state, so it can
  // interrupt a flight too.
  auto c = std::make_shared<AnimatorController>();
  c->defaultState = "Idle";
  engine::AnimatorState idle{
      "Idle", 0, false, {{"Fly", "Fly", {}, false}, {"Fly_Zurdos", "Fly_Zurdos", {}, false}}, {}};
  idle.transitions.push_back({"Happy", "", {{"win", true}}, false});
  engine::AnimatorState fly{"Fly", 1.5f, false, {{"Idle", "", {}, true}}, {}};
  // The callback keeps the raw pointer, so the vector must stay alive for as long as Fly is
  // sampled.
  if (flySamples != nullptr) fly.sample = [flySamples](Animator&, float t) { flySamples->push_back(t); };
  engine::AnimatorState flyLeft{"Fly_Zurdos", 1.5f, false, {{"Idle", "", {}, true}}, {}};
  engine::AnimatorState happy{"Happy", 1, true, {{"Idle", "", {{"win", false}}, false}}, {}};
  c->states = {idle, fly, flyLeft, happy};
  c->anyStateTransitions = {{"Idle", "Reset", {}, false}};
  return c;
}

// Follows one animator through a direct trigger, a trigger that has to wait, and a reset from a
// state that does not list it.
TEST(Animator, RecordsTriggersWithTheirTimeAndFollowsTransitions) {
  World world;
  GameObject& bird = world.CreateObject("bird");
  auto& animator = bird.AddComponent<Animator>();
  std::vector<float> samples;
  animator.SetController(BirdController(&samples));
  EXPECT_EQ(animator.currentState(), "Idle");

  world.RunFrames(30);
  animator.SetTrigger("Fly");
  EXPECT_TRUE(animator.IsTriggerSet("Fly"));
  ASSERT_EQ(animator.TriggerTimes("Fly").size(), 1u);
  // 30 frames of 1/60 s put the world's clock at 0.5 when the trigger is set.
  EXPECT_NEAR(animator.TriggerTimes("Fly")[0], 0.5, 1e-9);

  world.Step();
  EXPECT_EQ(animator.currentState(), "Fly");
  EXPECT_FALSE(animator.IsTriggerSet("Fly"));  // consumed by the transition
  ASSERT_FALSE(samples.empty());
  // The step that enters Fly also samples it, at its very start.
  EXPECT_FLOAT_EQ(samples.front(), 0);

  // A trigger no transition of the current state takes waits until one does.
  animator.SetTrigger("Fly_Zurdos");
  world.RunFor(1.0);
  EXPECT_EQ(animator.currentState(), "Fly");
  // Samples are fractions of the state's length, so 1 s into 1.5 s is about 0.667. The tolerance
  // covers one frame, which is about 0.011 here.
  EXPECT_NEAR(samples.back(), 1.0 / 1.5, 0.02);
  world.RunFor(0.5);
  // Fly ran its 1.5 s, went back to Idle and, in the same frame, on to Fly_Zurdos.
  EXPECT_EQ(animator.currentState(), "Fly_Zurdos");
  std::vector<std::string> entered;
  for (const auto& r : animator.history()) {
    if (r.kind == Animator::Record::Kind::StateEntered) entered.push_back(r.name);
  }
  // The initial Idle counts as an entry, and so does the Idle passed through within a single
  // frame, which currentState never showed between steps.
  EXPECT_EQ(entered, (std::vector<std::string>{"Idle", "Fly", "Idle", "Fly_Zurdos"}));

  animator.SetTrigger("Reset");
  world.Step();
  EXPECT_EQ(animator.currentState(), "Idle");
}

// Happy has a length of 1 and loops, so 100 frames, about 1.67 s, take it past its end at least
// once.
TEST(Animator, BoolParametersHoldAStateWhileTheyAreSet) {
  World world;
  GameObject& bird = world.CreateObject("bird");
  auto& animator = bird.AddComponent<Animator>();
  animator.SetController(BirdController());
  animator.SetBool("win", true);
  world.RunFrames(100);
  EXPECT_EQ(animator.currentState(), "Happy");
  EXPECT_GE(animator.normalizedTime(), 0);
  EXPECT_LT(animator.normalizedTime(), 1);  // a looping state wraps
  animator.SetBool("win", false);
  // One step is enough: the transition back depends on the bool and does not wait for the loop to
  // finish.
  world.Step();
  EXPECT_EQ(animator.currentState(), "Idle");
}

TEST(Animator, StopsEvaluatingWhileInactiveAndAfterDestruction) {
  World world;
  GameObject& bird = world.CreateObject("bird");
  auto& animator = bird.AddComponent<Animator>();
  animator.SetController(BirdController());
  bird.SetActive(false);
  // The trigger is kept while the object is inactive. Five frames do not consume it, and the first
  // step after reactivation does.
  animator.SetTrigger("Fly");
  world.RunFrames(5);
  EXPECT_EQ(animator.currentState(), "Idle");
  bird.SetActive(true);
  world.Step();
  EXPECT_EQ(animator.currentState(), "Fly");
  world.Destroy(bird);
  world.RunFrames(3);  // its frame hook is gone with it
  EXPECT_EQ(world.Find("bird"), nullptr);
}

TEST(Animator, WithoutAControllerParametersAreStillRecorded) {
  World world;
  auto& animator = world.CreateObject("bird").AddComponent<Animator>();
  world.RunFrames(6);
  animator.SetTrigger("start");
  animator.ResetTrigger("start");
  animator.SetTrigger("start");
  world.Step();
  // Resetting a trigger clears its pending state but leaves its recorded time, so both calls
  // remain in the list.
  EXPECT_EQ(animator.TriggerTimes("start").size(), 2u);
  // With no transitions to consume it, the trigger is still set after the step.
  EXPECT_TRUE(animator.IsTriggerSet("start"));
  EXPECT_EQ(animator.currentState(), "");
  // The capture has to exist before Play, which reports an unknown state as a warning.
  engine::LogCapture capture;
  animator.Play("Nowhere");
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "No existe el estado 'Nowhere'"));
}

}  // namespace
