/*
 * Checks how coroutine tasks progress with the frames of a World. A task runs at once up to its
 * first wait, then resumes inside Step after the clock has advanced and the behaviours have
 * updated. The tests cover the frame on which waits end, nesting, order, exceptions, and the ways
 * a task is stopped: by handle, all together, or through the object that owns it.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"

namespace {

using engine::World;

// The coroutine keeps the reference to done, so the caller's variable must live as long as the
// task may run.
engine::Task Delay(double seconds, bool& done) {
  co_await engine::WaitForSeconds(seconds);
  done = true;
}

TEST(Tasks, TimedWaitEndsExactlyOnTheFrameItsTimeIsReached) {
  World world;
  bool done = false;
  world.tasks().Start(Delay(0.5, done));
  // 29 frames make about 0.483 s, just short of the wait; the next one reaches 0.5 s.
  world.RunFrames(29);
  EXPECT_FALSE(done);
  world.Step();
  EXPECT_TRUE(done) << "0.5 s at 60 frames per second is the 30th frame";
}

TEST(Tasks, PredicateIsTestedOncePerFrame) {
  World world;
  int tests = 0;
  bool flag = false;
  bool done = false;
  // The coroutine reads its captures through the lambda object, so the lambda is kept in a named
  // variable that outlives the task.
  auto task = [&]() -> engine::Task {
    co_await engine::WaitUntil([&] {
      ++tests;
      return flag;
    });
    done = true;
  };
  world.tasks().Start(task());
  // The first test happens inside Start, before any frame. Four frames then bring the count to 5,
  // and the frame that finds the flag set makes it 6.
  EXPECT_EQ(tests, 1);
  world.RunFrames(4);
  EXPECT_EQ(tests, 5);
  flag = true;
  world.Step();
  EXPECT_TRUE(done);
  EXPECT_EQ(tests, 6);
}

TEST(Tasks, AwaitingAnotherTaskRunsItToTheEndFirst) {
  World world;
  std::vector<int> order;
  auto inner = [&]() -> engine::Task {
    order.push_back(1);
    co_await engine::NextFrame();
    order.push_back(2);
  };
  auto outer = [&]() -> engine::Task {
    co_await inner();
    order.push_back(3);
  };
  world.tasks().Start(outer());
  EXPECT_EQ(order, (std::vector<int>{1}));
  world.Step();
  // One frame is enough: when the inner task ends, the outer one continues in that same frame.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Tasks, TasksResumeInTheOrderTheyStarted) {
  World world;
  std::vector<int> order;
  // The id is a parameter, so each coroutine holds its own copy after the loop variable has moved
  // on.
  auto make = [&](int id) -> engine::Task {
    for (int i = 0; i < 2; ++i) {
      co_await engine::NextFrame();
      order.push_back(id);
    }
  };
  for (int id = 0; id < 4; ++id) world.tasks().Start(make(id));
  world.RunFrames(2);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}));
}

// Its task has no end of its own, so ticks stops growing only when something stops the task.
class Blinker : public engine::Behaviour {
 public:
  int ticks = 0;
  void Begin() { StartTask(Loop()); }

 private:
  engine::Task Loop() {
    for (;;) {
      co_await engine::NextFrame();
      ++ticks;
    }
  }
};

TEST(Tasks, DeactivatingTheObjectStopsItsBehavioursTasks) {
  World world;
  engine::GameObject& parent = world.CreateObject("P");
  auto& blinker = world.CreateObject("B", &parent).AddComponent<Blinker>();
  blinker.Begin();
  world.RunFrames(3);
  EXPECT_EQ(blinker.ticks, 3);
  parent.SetActive(false);
  // Stopping takes effect inside SetActive, without waiting for a frame, and reaches a child
  // through its parent.
  EXPECT_EQ(world.tasks().RunningCount(), 0u);
  parent.SetActive(true);
  world.RunFrames(3);
  EXPECT_EQ(blinker.ticks, 3) << "a stopped task does not come back when the object is active again";
}

TEST(Tasks, DisablingOnlyTheBehaviourKeepsItsTasks) {
  World world;
  auto& blinker = world.CreateObject("B").AddComponent<Blinker>();
  blinker.Begin();
  // The object remains active, which is what decides whether the tasks go on.
  blinker.SetEnabled(false);
  world.RunFrames(2);
  EXPECT_EQ(blinker.ticks, 2);
}

TEST(Tasks, DestroyingTheObjectStopsItsTasksAndATaskMayDestroyItsOwnObject) {
  World world;
  struct SelfDestroyer : engine::Behaviour {
    bool afterDestroy = false;
    void Begin() { StartTask(Run()); }
    engine::Task Run() {
      co_await engine::NextFrame();
      world().Destroy(gameObject());
      co_await engine::NextFrame();
      afterDestroy = true;  // never reached: the task stops with its object
    }
  };
  auto& behaviour = world.CreateObject("S").AddComponent<SelfDestroyer>();
  behaviour.Begin();
  // The first frame resumes the task, which queues its own object; the end of that frame stops the
  // task at its second wait. The behaviour reference must not be used after this.
  world.RunFrames(3);
  EXPECT_EQ(world.ObjectCount(), 0u);
  EXPECT_EQ(world.tasks().RunningCount(), 0u);
}

TEST(Tasks, AnExceptionEscapingATaskIsLoggedAndTheLoopGoesOn) {
  engine::LogCapture capture;
  World world;
  auto failing = []() -> engine::Task {
    co_await engine::NextFrame();
    throw std::runtime_error("tarea rota");
  };
  bool other = false;
  world.tasks().Start(failing());
  world.tasks().Start(Delay(0.1, other));
  // These 12 frames cover both tasks: the first fails on frame 1, and the 0.1 s delay ends around
  // frame 6.
  world.RunFor(0.2);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "tarea rota"));
  EXPECT_TRUE(other);
  EXPECT_EQ(world.tasks().RunningCount(), 0u);
}

TEST(Tasks, ExceptionInAChildTaskReachesTheParent) {
  World world;
  bool caught = false;
  auto child = []() -> engine::Task {
    co_await engine::NextFrame();
    throw std::runtime_error("hijo");
  };
  auto parent = [&]() -> engine::Task {
    try {
      // The exception comes out of this co_await, so the parent can catch it as if from a normal
      // call.
      co_await child();
    } catch (const std::runtime_error&) {
      caught = true;
    }
  };
  world.tasks().Start(parent());
  world.Step();
  EXPECT_TRUE(caught);
}

TEST(Tasks, StopOneByOneAndAll) {
  World world;
  bool a = false;
  bool b = false;
  const auto ha = world.tasks().Start(Delay(0.1, a));
  world.tasks().Start(Delay(0.1, b));
  // Stops only the task behind this handle; the second, with the same delay, still finishes.
  world.tasks().Stop(ha);
  world.RunFor(0.2);
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
  bool c = false;
  world.tasks().Start(Delay(0.1, c));
  world.tasks().StopAll();
  world.RunFor(0.2);
  EXPECT_FALSE(c);
}

}  // namespace

namespace {

// A predicate holding a string, passed as a named function: the form to use when the capture has a
// destructor (written in place inside co_await, g++ 12 would destroy it twice).
TEST(Tasks, NamedPredicateWithOwningCapturesIsSafe) {
  engine::World world;
  int frames = 0;
  auto task = [&]() -> engine::Task {
    for (int i = 0; i < 3; ++i) {
      // A 64-character string is too long for the usual in-object buffer and owns heap memory, so
      // destroying a capture twice would matter.
      std::function<bool()> ready = [text = std::string(64, 'a'), &frames, i] {
        return !text.empty() && frames > i;
      };
      co_await engine::WaitUntil(ready);
      // For i = 2 the first wait ends when frames reaches 3 and this one when it reaches 4, so ten
      // steps leave ample room to finish.
      std::function<bool()> busy = [text = std::string(64, 'b'), &frames, i] { return frames <= i + 1; };
      co_await engine::WaitWhile(busy);
    }
  };
  world.tasks().Start(task());
  for (int i = 0; i < 10; ++i) {
    ++frames;
    world.Step();
  }
  EXPECT_EQ(world.tasks().RunningCount(), 0u);
}

}  // namespace
