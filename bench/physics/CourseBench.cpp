// The physics cost of a race frame: a test course of 500 static boxes and 100 trigger
// volumes with 30 running characters. Run bench_physics; the figures to read are the
// "median_us" and "p99_us" counters (microseconds per frame) of BM_CourseFrame (default
// 1/60 s frames, a 1/50 s physics step in five frames of six) and BM_CourseStep (one
// physics step in every frame; BM_CourseStepWithBarrels adds ten dynamic bodies).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/character/Locomotion.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace pr {
namespace {

// Turns a character's input a little every step, so it runs in wide circles on the course.
class Wander : public Component {
 public:
  static constexpr std::string_view kTypeName = "BenchWander";
  Locomotion* loco = nullptr;
  float phase = 0.0f;
  void FixedUpdate() override {
    phase += 0.6f * engine().fixedDeltaTime();
    loco->SetInput(Vec3(std::cos(phase), 0.0f, std::sin(phase)));
  }
};

class Counter : public Component {
 public:
  static constexpr std::string_view kTypeName = "BenchCounter";
  int enters = 0, stays = 0, exits = 0;
  void OnTriggerEnter(Collider&) override { ++enters; }
  void OnTriggerStay(Collider&) override { ++stays; }
  void OnTriggerExit(Collider&) override { ++exits; }
};

SceneObject& Box(Engine& e, const std::string& name, Vec3 pos, Vec3 size, bool trigger) {
  SceneObject& o = e.CreateObject(name);
  o.transform().SetPosition(pos);
  auto& c = o.AddComponent<BoxCollider>();
  c.size = size;
  c.isTrigger = trigger;
  return o;
}

// A 300 x 30 course along x: 400 floor tiles, 100 obstacles and walls, 100 trigger
// volumes standing on the floor, and 30 characters spread along it.
void BuildCourse(Engine& e, int barrels) {
  Engine::BuildScope scope(e);
  int n = 0;
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 4; ++j)
      Box(e, "tile" + std::to_string(n++), Vec3(-150.0f + 3.0f * i, -0.5f + 0.02f * (i % 3), -11.25f + 7.5f * j),
          Vec3(3.05f, 1.0f, 7.55f), false);
  for (int i = 0; i < 100; ++i) {
    const float x = -148.0f + 3.0f * i;
    if (i % 2 == 0)
      Box(e, "wall" + std::to_string(i), Vec3(x, 1.0f, (i % 4 == 0) ? 15.5f : -15.5f), Vec3(3.0f, 2.0f, 1.0f), false);
    else
      Box(e, "block" + std::to_string(i), Vec3(x, 0.25f, -12.0f + 0.24f * i), Vec3(1.0f, 0.5f, 1.0f), false);
  }
  for (int i = 0; i < 100; ++i) {
    SceneObject& t = Box(e, "zone" + std::to_string(i), Vec3(-148.5f + 3.0f * i, 1.5f, -12.0f + 0.24f * i),
                         Vec3(2.0f, 3.0f, 2.0f), true);
    t.AddComponent<Counter>();
  }
  for (int i = 0; i < 30; ++i) {
    const Vec3 at(-140.0f + 9.5f * i, 0.05f, -8.0f + 0.5f * i);
    SceneObject& root = e.CreateObject("runner" + std::to_string(i));
    root.transform().SetPosition(at);
    auto& loco = root.AddComponent<Locomotion>();
    SceneObject& model = e.CreateObject("model", &root.transform());
    SceneObject& col = e.CreateObject("collider", &model.transform());
    col.transform().SetPosition(at + Vec3(0, 0.9f, 0));
    auto& cap = col.AddComponent<CapsuleCollider>();
    cap.radius = 0.4f;
    cap.height = 1.8f;
    auto& w = root.AddComponent<Wander>();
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
  std::vector<double> us;
  us.reserve(1 << 16);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    e.Tick();
    const auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  if (!us.empty()) {
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  }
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

BENCHMARK(BM_CourseFrame)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_CourseStep)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_CourseStepWithBarrels)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
}  // namespace pr
