#include <benchmark/benchmark.h>

#include "engine/core/World.h"

namespace {

class Spinner : public engine::Behaviour {
 protected:
  void Update() override { rect().rotation += 1.0f; }
};

engine::Task WaitLoop() {
  for (;;) co_await engine::WaitForSeconds(3600);
}

// One frame's update of a screen-sized tree: 2,000 objects (a tenth with a behaviour) and 200 waiting tasks.
void BM_FrameUpdate(benchmark::State& state) {
  engine::World world;
  engine::GameObject& root = world.CreateObject("Root");
  engine::GameObject* parent = &root;
  for (int i = 0; i < 2000; ++i) {
    if (i % 50 == 0) parent = &world.CreateObject("Group" + std::to_string(i), &root);
    engine::GameObject& object = world.CreateObject("Item" + std::to_string(i), parent);
    if (i % 10 == 0) object.AddComponent<Spinner>();
  }
  for (int i = 0; i < 200; ++i) world.tasks().Start(WaitLoop());
  world.Step();
  for (auto _ : state) world.Step();
  state.counters["objects"] = static_cast<double>(world.ObjectCount());
}
BENCHMARK(BM_FrameUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
