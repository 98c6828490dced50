// The physics cost of a race frame: a test course of 500 static boxes and 100 trigger
// volumes with 30 running characters. Run bench_physics; the figures to read are the
// "median_us" and "p99_us" counters (microseconds per frame) of BM_CourseFrame (default
// 1/60 s frames, a 1/50 s physics step in five frames of six) and BM_CourseStep (one
// physics step in every frame; BM_CourseStepWithBarrels adds ten dynamic bodies), and the
// cost of placing a character against the number of colliders (BM_PlacementAmongColliders).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/physics/Rigidbody.h"
#include "support/BenchCourse.h"

namespace pr {
namespace {

using bench::Counter;
using bench::Wander;

void BuildCourse(Engine& e, int barrels) {
  Engine::BuildScope scope(e);
  bench::BuildStaticCourse(e);
  for (int i = 0; i < bench::kRunners; ++i) {
    Locomotion& loco = bench::AddRunner(e, i);
    auto& w = loco.gameObject().AddComponent<Wander>();
    w.loco = &loco;
    w.phase = 0.37f * static_cast<float>(i);
  }
  // Rolling obstacles: dynamic bodies, so the solver runs as well.
  for (int i = 0; i < barrels; ++i) {
    SceneObject& b = e.CreateObject("barrel" + std::to_string(i));
    b.transform().SetPosition(Vec3(-145.0f + 29.0f * static_cast<float>(i), 1.0f, 6.0f));
    b.AddComponent<SphereCollider>().radius = 0.8f;
    b.AddComponent<Rigidbody>().mass = 20.0f;
  }
}

void Measure(benchmark::State& state, EngineConfig config, int barrels = 0) {
  Engine e(config);
  BuildCourse(e, barrels);
  for (int i = 0; i < 120; ++i) e.Tick();  // settle on the ground
  bench::MeasureFrames(state, e);
  int enters = 0, stays = 0;
  for (Counter* c : e.FindObjectsOfType<Counter>()) {
    enters += c->enters;
    stays += c->stays;
  }
  state.counters["trigger_enters"] = enters;
  state.counters["trigger_stays"] = stays;
}

void BM_CourseFrame(benchmark::State& state) { Measure(state, EngineConfig{}); }

void BM_CourseStep(benchmark::State& state) {
  EngineConfig c;
  c.frameTime = c.fixedTime;
  Measure(state, c);
}

// The same with ten dynamic barrels rolling on the course.
void BM_CourseStepWithBarrels(benchmark::State& state) {
  EngineConfig c;
  c.frameTime = c.fixedTime;
  Measure(state, c, 10);
}

// A character placed (a respawn, a remote copy each frame) among a course of N static
// boxes: what the world does for it costs the same whatever N is.
void BM_PlacementAmongColliders(benchmark::State& state) {
  Engine e;
  {
    Engine::BuildScope scope(e);
    for (int i = 0; i < state.range(0); ++i) {
      const Vec3 at(static_cast<float>(i % 100) * 3.0f, -0.5f, static_cast<float>(i / 100) * 3.0f);
      bench::Box(e, "box" + std::to_string(i), at, Vec3(2.9f, 1.0f, 2.9f), false);
    }
    bench::AddRunner(e, 0);
  }
  e.Tick();
  auto* loco = e.FindObjectOfType<Locomotion>();
  const Vec3 at = loco->transform().position();
  for (auto _ : state) loco->SetPosition(at);
}

BENCHMARK(BM_PlacementAmongColliders)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_CourseFrame)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_CourseStep)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_CourseStepWithBarrels)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
}  // namespace pr
