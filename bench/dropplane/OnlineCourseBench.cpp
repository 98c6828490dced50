// A whole online course, all devices in one process on the loopback room server: from the
// home menu's quick play through the flight, the drop, the race and the race's end at 0:00,
// each player driven by the online autopilot. Four players without bots on each course; two
// players with six bots on "DemoRoom", beside the same room without bots, for what the bots
// cost the master's frame. Prints simulated seconds per wall second and per CPU second
// (every device advances the same simulated time), with the navmesh cache filled before the
// timing.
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

bool RaceOn(Engine& e) {
  SceneObject* o = e.FindObject("ManagerObjetos");
  const ManagerWinner* m = o ? o->GetComponent<ManagerWinner>() : nullptr;
  return m && m->time && m->time->GetFinLoby() && !RaceOver(e);
}

struct Played {
  int arrivals = 0;        // seen on peer 0, the master
  double masterRaceWall = 0;  // wall seconds of the master's frames while the race ran
  int masterRaceFrames = 0;
};

// Plays one course with `peers` players and a room of `bots` bots; returns the simulated
// seconds.
double PlayCourse(ContentLibrary& content, const bench::BenchNavCache& navCache, const std::string& course,
                  std::uint64_t seed, int peers, int bots, Played& played, std::string& error) {
  auto hub = std::make_shared<LoopbackHub>();
  std::vector<Device> devices;
  for (int i = 0; i < peers; ++i) {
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
  first->bots = bots;
  first->Connect();
  bool othersAsked = false;
  const int frames = static_cast<int>(kLimitSeconds * 60);
  for (int f = 0; f < frames; ++f) {
    bool over = true;
    for (std::size_t i = 0; i < devices.size(); ++i) {
      Device& d = devices[i];
      const bool onCourse = d.e->sceneName() == course;
      if (onCourse) d.pilot->Update();
      over = over && onCourse && RaceOver(*d.e);
      const bool timed = i == 0 && onCourse && RaceOn(*d.e);
      const auto t0 = std::chrono::steady_clock::now();
      d.e->Tick();
      if (!timed) continue;
      played.masterRaceWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      ++played.masterRaceFrames;
    }
    if (over) break;
    if (!othersAsked && devices[0].e->sceneName() == course) {
      for (int i = 1; i < peers; ++i)
        if (MenuManager* m = devices[static_cast<std::size_t>(i)].e->FindObjectOfType<MenuManager>()) m->Connect();
      othersAsked = true;
    }
  }
  SceneObject* o = devices[0].e->FindObject("ManagerObjetos");
  const ManagerWinner* m = o ? o->GetComponent<ManagerWinner>() : nullptr;
  if (!m || !RaceOver(*devices[0].e)) error = course + " did not reach its end";
  played.arrivals += m ? static_cast<int>(m->ordenLlegada.size()) : 0;
  return devices[0].e->time();
}

struct Totals {
  double simulated = 0, wall = 0, cpu = 0;
  Played played;
};

void PlayTimed(ContentLibrary& content, const bench::BenchNavCache& navCache, const std::string& course,
               std::uint64_t seed, int peers, int bots, Totals& t, benchmark::State& state) {
  std::string error;
  const auto t0 = std::chrono::steady_clock::now();
  const std::clock_t c0 = std::clock();
  t.simulated += PlayCourse(content, navCache, course, seed, peers, bots, t.played, error);
  t.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  t.cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  if (!error.empty()) state.SkipWithError(error.c_str());
}

double MasterFrameMicros(const Played& p) {
  return p.masterRaceFrames ? 1e6 * p.masterRaceWall / p.masterRaceFrames : 0.0;
}

void BM_FourPlayerOnlineCourse(benchmark::State& state) {
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(PR_CONTENT_DIR, types);
  const std::string course = state.range(0) == 1 ? "DemoRoom" : "DemoRoom " + std::to_string(state.range(0));
  const bench::BenchNavCache navCache;
  navCache.Warm(content, {course});
  Totals t;
  std::uint64_t seed = 1;
  for (auto _ : state) PlayTimed(content, navCache, course, seed++, 4, 0, t, state);
  state.SetLabel(course);
  state.counters["sim_s_per_wall_s"] = t.simulated / t.wall;
  // On a busy machine the wall figure says more about the neighbours; this one does not.
  state.counters["sim_s_per_cpu_s"] = t.simulated / t.cpu;
  state.counters["sim_s_per_course"] = t.simulated / static_cast<double>(state.iterations());
  state.counters["arrivals_seen"] = static_cast<double>(t.played.arrivals) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FourPlayerOnlineCourse)->DenseRange(1, 6)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two players and six bots race "DemoRoom"; each round also plays the same room without bots,
// so the master's frame during the race can be told with and without them. The timing
// figures are the bots' room's.
void BM_TwoPlayersSixBots(benchmark::State& state) {
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(PR_CONTENT_DIR, types);
  const std::string course = "DemoRoom";
  const bench::BenchNavCache navCache;
  navCache.Warm(content, {course});
  Totals bots, none;
  std::uint64_t seed = 1;
  for (auto _ : state) {
    PlayTimed(content, navCache, course, seed, 2, 6, bots, state);
    PlayTimed(content, navCache, course, seed, 2, 0, none, state);
    ++seed;
  }
  state.SetLabel(course);
  state.counters["sim_s_per_wall_s"] = bots.simulated / bots.wall;
  state.counters["sim_s_per_cpu_s"] = bots.simulated / bots.cpu;
  state.counters["arrivals_seen"] = static_cast<double>(bots.played.arrivals) / static_cast<double>(state.iterations());
  const double with = MasterFrameMicros(bots.played), without = MasterFrameMicros(none.played);
  state.counters["master_frame_us"] = with;
  state.counters["master_frame_us_no_bots"] = without;
  state.counters["master_frame_vs_no_bots"] = without > 0 ? with / without : 0.0;
}
BENCHMARK(BM_TwoPlayersSixBots)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace pr
