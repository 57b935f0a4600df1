/*
 * Times one World::Step over a populated world, with nothing drawn. The objects, tasks and tweens
 * are all set up before the timed loop and are made never to finish, so each measured frame
 * carries the same load. The counters at the end report how many objects and tweens were there.
 */
#include <benchmark/benchmark.h>

#include "engine/core/World.h"
#include "engine/tween/TweenManager.h"

namespace {

class Spinner : public engine::Behaviour {
 protected:
  void Update() override { rect().rotation += 1.0f; }
};

engine::Task WaitLoop() {
  // The task goes back to waiting whenever the hour is up, so the number of waiting tasks stays
  // constant.
  for (;;) co_await engine::WaitForSeconds(3600);
}

// One frame's update of a screen-sized tree: 2,000 objects (a tenth with a behaviour), 200 waiting tasks and
// 200 running tweens (endless, so they never finish: scale pulses, moves, and moves along a curved path).
void BM_FrameUpdate(benchmark::State& state) {
  engine::World world;
  engine::GameObject& root = world.CreateObject("Root");
  engine::GameObject* parent = &root;
  for (int i = 0; i < 2000; ++i) {
    // Every fiftieth item opens a new group, which makes 40 groups of 50 items under the root.
    if (i % 50 == 0) parent = &world.CreateObject("Group" + std::to_string(i), &root);
    engine::GameObject& object = world.CreateObject("Item" + std::to_string(i), parent);
    if (i % 10 == 0) object.AddComponent<Spinner>();
  }
  for (int i = 0; i < 200; ++i) world.tasks().Start(WaitLoop());
  const engine::TweenPath arc = engine::TweenPath::CatmullRom({{0, 0}, {200, 300}, {400, 120}, {640, 400}});
  for (int i = 0; i < 200; ++i) {
    // Spreads the tweens over the first five items of each group, one tween per object: i = 83
    // takes group 3, item 2, and as 83 % 3 = 2 it follows the path.
    engine::GameObject& target =
        *root.Child(static_cast<std::size_t>(i % 40))->Child(static_cast<std::size_t>(i / 40));
    engine::TweenHandle tween;
    switch (i % 3) {
      case 0:
        tween = world.tweens().Scale(target, {1.2f, 1.2f, 1}, 0.5f).SetEase(engine::Ease::EaseInOutSine);
        break;
      case 1:
        tween = world.tweens().AnchoredPosition(target, {300, -200}, 0.8f).SetEase(engine::Ease::EaseOutBack);
        break;
      default:
        tween = world.tweens().MovePath(target, arc, 1.1f).SetEase(engine::Ease::Spring);
        break;
    }
    tween.SetLoops(-1, engine::LoopType::PingPong);
  }
  // One untimed step, so that first-frame work is not counted.
  world.Step();
  for (auto _ : state) world.Step();
  state.counters["objects"] = static_cast<double>(world.ObjectCount());
  state.counters["tweens"] = static_cast<double>(world.tweens().ActiveCount());
}
BENCHMARK(BM_FrameUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
