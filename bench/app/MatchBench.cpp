// A whole offline match (three courses, bots, hazards, physics, navigation), headless at
// full speed, as `partyrace play` runs it with its navmesh cache filled. Prints simulated
// seconds per wall second.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/AllTypes.h"
#include "app/Commands.h"
#include "app/offline/MatchDriver.h"
#include "app/report/Report.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "support/BenchNavCache.h"

namespace pr {
namespace {

// Drops the events and only counts calls to Course, so printing takes no part in the timed match.
struct Quiet : Reporter {
  void Course(double, const CourseEvent&) override { ++courses; }
  void Arrival(double, const ArrivalEvent&) override {}
  void Result(double, const ResultEvent&) override {}
  void Podium(double, const PodiumEvent&) override {}
  void Profile(double, const ProfileEvent&) override {}
  void Note(double, const std::string&) override {}
  int courses = 0;
};

void BM_WholeOfflineMatch(benchmark::State& state) {
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(PR_CONTENT_DIR, types);
  const bench::BenchNavCache navCache;
  // Filled once before the loop, so that the first match does not pay for work the later ones find
  // in the cache.
  navCache.Warm(content, {"CarreraGrande", "CarreraBaldosas", "CarreraBarriles", "CarreraMartillos"});
  double simulated = 0, wall = 0;
  int courses = 0;
  std::uint64_t seed = 1;
  for (auto _ : state) {
    EngineConfig cfg;
    // The seed restarts at 1 on each call of this function, so the 8 iterations play seeds 1 to 8
    // and runs stay comparable.
    cfg.seed = seed++;
    Engine e(cfg);
    content.Attach(e);
    navCache.Use(e);
    Quiet q;
    FramePacer pacer(false);
    MatchDriver driver(e, q, pacer);
    std::string error;
    // The clock starts after the engine is built and attached, so `wall` covers Play alone, while
    // the benchmark's own time per iteration includes that setup.
    const auto t0 = std::chrono::steady_clock::now();
    if (!driver.Play("Bench", error)) state.SkipWithError(error.c_str());
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    simulated += e.time();
    courses += q.courses;
  }
  // A ratio of totals, so longer matches weigh more: 300 s in 3 s and 100 s in 2 s give 400 / 5 =
  // 80, not the mean of 100 and 50.
  state.counters["sim_s_per_wall_s"] = simulated / wall;
  state.counters["sim_s_per_match"] = simulated / static_cast<double>(state.iterations());
  state.counters["courses_per_match"] = static_cast<double>(courses) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeOfflineMatch)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
}  // namespace pr
