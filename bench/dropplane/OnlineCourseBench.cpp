// A whole online course with four players, all four devices in one process on the loopback
// room server: from the home menu's quick play through the flight, the drop, the race and
// the race's end at 0:00, each player driven by the online autopilot. Prints simulated
// seconds per wall second and per CPU second (every device advances the same simulated time),
// with the navmesh cache filled before the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "app/AllTypes.h"
#include "app/online/OnlineAutopilot.h"
#include "lobby/MenuManager.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "platform/net/LoopbackHub.h"
#include "platform/net/LoopbackNetwork.h"
#include "race/ManagerWinner.h"
#include "support/BenchNavCache.h"

namespace pr {
namespace {

constexpr int kPeers = 4;
constexpr double kLimitSeconds = 240.0;  // lobby and race are 20 s and 2:30

struct Device {
  std::unique_ptr<Engine> e;
  std::unique_ptr<OnlineAutopilot> pilot;
};

bool RaceOver(Engine& e) {
  SceneObject* o = e.FindObject("ManagerObjetos");
  const ManagerWinner* m = o ? o->GetComponent<ManagerWinner>() : nullptr;
  return m && m->textLoser && m->textLoser->activeInHierarchy();
}

// Plays one course; returns the simulated seconds and counts the arrivals seen on peer 0.
double PlayCourse(ContentLibrary& content, const bench::BenchNavCache& navCache, const std::string& course, std::uint64_t seed, int& arrivals,
                  std::string& error) {
  auto hub = std::make_shared<LoopbackHub>();
  std::vector<Device> devices;
  for (int i = 0; i < kPeers; ++i) {
    EngineConfig cfg;
    cfg.seed = seed * 10 + static_cast<std::uint64_t>(i);
    Device d{std::make_unique<Engine>(cfg), nullptr};
    content.Attach(*d.e);
    navCache.Use(*d.e);
    UseNetwork(*d.e, std::make_unique<LoopbackNetwork>(*d.e, hub));
    d.pilot = std::make_unique<OnlineAutopilot>(*d.e, i % 2 == 0);
    if (!d.e->LoadSceneNow("InicioPedestal2")) return error = "no home scene", 0.0;
    devices.push_back(std::move(d));
  }
  MenuManager* first = devices[0].e->FindObjectOfType<MenuManager>();
  if (!first) return error = "no online menu", 0.0;
  first->m_SceneName = course;
  first->Connect();
  bool othersAsked = false;
  const int frames = static_cast<int>(kLimitSeconds * 60);
  for (int f = 0; f < frames; ++f) {
    bool over = true;
    for (Device& d : devices) {
      const bool onCourse = d.e->sceneName() == course;
      if (onCourse) d.pilot->Update();
      over = over && onCourse && RaceOver(*d.e);
      d.e->Tick();
    }
    if (over) break;
    if (!othersAsked && devices[0].e->sceneName() == course) {
      for (int i = 1; i < kPeers; ++i)
        if (MenuManager* m = devices[static_cast<std::size_t>(i)].e->FindObjectOfType<MenuManager>()) m->Connect();
      othersAsked = true;
    }
  }
  SceneObject* o = devices[0].e->FindObject("ManagerObjetos");
  const ManagerWinner* m = o ? o->GetComponent<ManagerWinner>() : nullptr;
  if (!m || !RaceOver(*devices[0].e)) error = course + " did not reach its end";
  arrivals += m ? static_cast<int>(m->ordenLlegada.size()) : 0;
  return devices[0].e->time();
}

void BM_FourPlayerOnlineCourse(benchmark::State& state) {
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(PR_CONTENT_DIR, types);
  const std::string course = state.range(0) == 1 ? "DemoRoom" : "DemoRoom " + std::to_string(state.range(0));
  const bench::BenchNavCache navCache;
  navCache.Warm(content, {course});
  double simulated = 0, wall = 0, cpu = 0;
  int arrivals = 0;
  std::uint64_t seed = 1;
  for (auto _ : state) {
    std::string error;
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    simulated += PlayCourse(content, navCache, course, seed++, arrivals, error);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  state.SetLabel(course);
  state.counters["sim_s_per_wall_s"] = simulated / wall;
  // On a busy machine the wall figure says more about the neighbours; this one does not.
  state.counters["sim_s_per_cpu_s"] = simulated / cpu;
  state.counters["sim_s_per_course"] = simulated / static_cast<double>(state.iterations());
  state.counters["arrivals_seen"] = static_cast<double>(arrivals) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FourPlayerOnlineCourse)->DenseRange(1, 6)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pr
