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
#include "support/BenchCourse.h"

namespace pr {
namespace {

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

using bench::Wander;

// The physics benchmark's course (bench/support), 24 of its 30 characters driven by agents.
void BuildCourse(Engine& e, bool characters = true, float laneSpacing = 0.5f, bool triggerHitboxes = false) {
  Engine::BuildScope scope(e);
  bench::BuildStaticCourse(e);
  auto shuttle = [&](SceneObject& root, int i) {
    auto& agent = root.AddComponent<NavAgent>();
    agent.speed = 6.0f;  // the wanderers' speed, as in the physics benchmark
    agent.radius = 0.4f;
    auto& s = root.AddComponent<Shuttle>();
    s.agent = &agent;
    s.from = std::min(bench::RunnerStart(i).x, 80.0f);
    s.z = -11.5f + laneSpacing * static_cast<float>(i);
  };
  for (int i = 0; i < bench::kRunners; ++i) {
    if (!characters) {  // agents alone, moving their objects along the mesh themselves
      SceneObject& root = e.CreateObject("runner" + std::to_string(i));
      root.transform().SetPosition(bench::RunnerStart(i));
      shuttle(root, i);
      continue;
    }
    Locomotion& loco = bench::AddRunner(e, i, triggerHitboxes);
    if (i < 24) {
      shuttle(loco.gameObject(), i);
    } else {
      auto& w = loco.gameObject().AddComponent<Wander>();
      w.loco = &loco;
      w.phase = 0.37f * static_cast<float>(i);
    }
  }
}

void Measure(benchmark::State& state, EngineConfig config, bool characters = true, bool triggerHitboxes = false) {
  Engine e(config);
  BuildCourse(e, characters, static_cast<float>(state.range(0)) / 100.0f, triggerHitboxes);
  for (int i = 0; i < 120; ++i) e.Tick();  // navmesh built, paths found, all running
  bench::MeasureFrames(state, e);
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

// The same with the characters' capsules as triggers, as on the shipped rigs: characters
// pass through each other (bumps come from trigger contacts) instead of blocking.
void BM_AgentCourseFrameRigHitboxes(benchmark::State& state) { Measure(state, EngineConfig{}, true, true); }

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
BENCHMARK(BM_AgentCourseFrameRigHitboxes)->Unit(benchmark::kMicrosecond)->Iterations(3000)->Arg(50)->Arg(100);
BENCHMARK(BM_AgentCourseStep)->Unit(benchmark::kMicrosecond)->Iterations(3000)->Arg(50)->Arg(100);
BENCHMARK(BM_AgentsAlone)->Unit(benchmark::kMicrosecond)->Iterations(3000)->Arg(50);

}  // namespace
}  // namespace pr
