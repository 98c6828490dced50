// A race frame with navigation: a test course of 500 static boxes and 100 trigger volumes
// with 30 characters, 24 of them driven by NavAgents (DetourCrowd steering, avoidance on)
// running back and forth along the course and 6 wandering. The figures to read are the
// "median_us" and "p99_us" counters (microseconds per frame: physics + triggers +
// locomotion + agents) of BM_AgentCourseFrame (1/60 s frames) and BM_AgentCourseStep (one
// physics step in every frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/character/Locomotion.h"
#include "platform/nav/NavAgent.h"
#include "platform/nav/NavSystem.h"
#include "platform/physics/Collider.h"

namespace pr {
namespace {

class Wander : public Component {
 public:
  static constexpr std::string_view kTypeName = "NavBenchWander";
  Locomotion* loco = nullptr;
  float phase = 0.0f;
  void FixedUpdate() override {
    phase += 0.6f * engine().fixedDeltaTime();
    loco->SetInput(Vec3(std::cos(phase), 0.0f, std::sin(phase)));
  }
};

// Sends its agent 60 m ahead, then 60 m back, whenever it arrives.
class Shuttle : public Component {
 public:
  static constexpr std::string_view kTypeName = "NavBenchShuttle";
  NavAgent* agent = nullptr;
  float from = 0.0f, z = 0.0f;
  bool out = true;
  int arrivals = 0;
  void Update() override {
    if (agent->pathPending()) return;
    if (agent->hasPath() && agent->remainingDistance() > 0.5f) return;
    if (agent->hasPath()) ++arrivals;
    agent->SetDestination(Vec3(out ? from + 60.0f : from, 0.0f, z));
    out = !out;
  }
};

class Counter : public Component {
 public:
  static constexpr std::string_view kTypeName = "NavBenchCounter";
  int enters = 0;
  void OnTriggerEnter(Collider&) override { ++enters; }
};

SceneObject& Box(Engine& e, const std::string& name, Vec3 pos, Vec3 size, bool trigger) {
  SceneObject& o = e.CreateObject(name);
  o.transform().SetPosition(pos);
  auto& c = o.AddComponent<BoxCollider>();
  c.size = size;
  c.isTrigger = trigger;
  return o;
}

// The physics benchmark's course: 300 x 30 m along x, 400 floor tiles, 100 walls and
// blocks, 100 trigger volumes, 30 characters.
void BuildCourse(Engine& e, bool characters = true, float laneSpacing = 0.5f) {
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
  for (int i = 0; i < 100; ++i)
    Box(e, "zone" + std::to_string(i), Vec3(-148.5f + 3.0f * i, 1.5f, -12.0f + 0.24f * i), Vec3(2.0f, 3.0f, 2.0f), true)
        .AddComponent<Counter>();
  for (int i = 0; i < 30; ++i) {
    const Vec3 at(-140.0f + 9.5f * i, 0.05f, -8.0f + 0.5f * i);
    SceneObject& root = e.CreateObject("runner" + std::to_string(i));
    root.transform().SetPosition(at);
    if (!characters) {  // agents alone, moving their objects along the mesh themselves
      auto& agent = root.AddComponent<NavAgent>();
      agent.speed = 6.0f;
      agent.radius = 0.4f;
      auto& s = root.AddComponent<Shuttle>();
      s.agent = &agent;
      s.from = std::min(at.x, 80.0f);
      s.z = -11.5f + laneSpacing * static_cast<float>(i);
      continue;
    }
    auto& loco = root.AddComponent<Locomotion>();
    SceneObject& model = e.CreateObject("model", &root.transform());
    SceneObject& col = e.CreateObject("collider", &model.transform());
    col.transform().SetPosition(at + Vec3(0, 0.9f, 0));
    auto& cap = col.AddComponent<CapsuleCollider>();
    cap.radius = 0.4f;
    cap.height = 1.8f;
    if (i < 24) {
      auto& agent = root.AddComponent<NavAgent>();
      agent.speed = 6.0f;  // the wanderers' speed, as in the physics benchmark
      agent.radius = 0.4f;
      auto& s = root.AddComponent<Shuttle>();
      s.agent = &agent;
      s.from = std::min(at.x, 80.0f);
      s.z = -11.5f + laneSpacing * static_cast<float>(i);
    } else {
      auto& w = root.AddComponent<Wander>();
      w.loco = &loco;
      w.phase = 0.37f * static_cast<float>(i);
    }
  }
}

void Measure(benchmark::State& state, EngineConfig config, bool characters = true) {
  Engine e(config);
  BuildCourse(e, characters, static_cast<float>(state.range(0)) / 100.0f);
  for (int i = 0; i < 120; ++i) e.Tick();  // navmesh built, paths found, all running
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
  int arrivals = 0, moving = 0;
  for (Shuttle* s : e.FindObjectsOfType<Shuttle>()) {
    arrivals += s->arrivals;
    moving += glm::length(s->agent->desiredVelocity()) > 0.5f;
  }
  state.counters["arrivals"] = arrivals;
  state.counters["agents_moving"] = moving;
  state.counters["navmesh_polys"] = Nav(e).lastBuild().polygons;
}

void BM_AgentCourseFrame(benchmark::State& state) { Measure(state, EngineConfig{}); }

void BM_AgentCourseStep(benchmark::State& state) {
  EngineConfig c;
  c.frameTime = c.fixedTime;
  Measure(state, c);
}

// The navigation alone: 30 agents without characters on the same course (the static
// course still steps, with no bodies in it).
void BM_AgentsAlone(benchmark::State& state) {
  EngineConfig c;
  c.frameTime = c.fixedTime;
  Measure(state, c, false);
}

// The argument is the distance between the agents' lanes in centimetres: at 50 cm
// neighbours keep meeting and pushing past each other (a bunched field), at 100 cm they
// mostly run side by side.
BENCHMARK(BM_AgentCourseFrame)->Unit(benchmark::kMicrosecond)->Iterations(3000)->Arg(50)->Arg(100);
BENCHMARK(BM_AgentCourseStep)->Unit(benchmark::kMicrosecond)->Iterations(3000)->Arg(50)->Arg(100);
BENCHMARK(BM_AgentsAlone)->Unit(benchmark::kMicrosecond)->Iterations(3000)->Arg(50);

}  // namespace
}  // namespace pr
