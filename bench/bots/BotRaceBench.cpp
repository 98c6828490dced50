// Six route-running bots on the small straight course of the bot tests (21 waypoints,
// navmesh from the floor, real triggers, the offline clock). Figures:
// BM_SixBotsRace: a whole race from the lobby until every bot stands after the goal;
// "sim_s_per_wall_s" is simulated seconds per wall second, "race_s" the simulated length.
// BM_SixBotsFrame: one 1/60 s frame in the middle of the race (behaviour trees, agents,
// locomotion, physics and triggers), in microseconds per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bots/BotCourse.h"

namespace pr {
namespace {

struct Race {
  Engine e{test::TestConfig(7)};
  test::BotCourse course{e, test::CourseLayout{.waypoints = 21, .spacing = 4.0f, .lobbySeconds = 5}};
  std::vector<test::TestBot> bots;
  Race() {
    course.AddTrigger("1", "CheckPoint", Vec3(0, 1, 30), Vec3(16, 4, 1));
    course.AddTrigger("Meta", "winner", Vec3(0, 1, course.Waypoint(18).z), Vec3(16, 4, 2));
    for (int id = 0; id < 6; ++id) bots.push_back(course.AddBot(id));
  }
  bool AllStanding() const {
    for (const auto& b : bots)
      if (!b.run->Stop) return false;
    return true;
  }
};

void BM_SixBotsRace(benchmark::State& state) {
  double simulated = 0.0, wall = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Race race;
    if (!race.e.RunUntil([&] { return race.AllStanding(); }, 160.0)) state.SkipWithError("bots did not finish");
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    simulated += race.e.time();
    state.counters["race_s"] = race.e.time();
  }
  state.counters["sim_s_per_wall_s"] = wall > 0 ? simulated / wall : 0.0;
}
BENCHMARK(BM_SixBotsRace)->Unit(benchmark::kMillisecond);

void BM_SixBotsFrame(benchmark::State& state) {
  auto race = std::make_unique<Race>();
  race->e.RunFor(8.0);  // past the lobby, bots spread along the route
  for (auto _ : state) {
    race->e.Tick();
    if (race->AllStanding()) {
      state.PauseTiming();
      race = std::make_unique<Race>();
      race->e.RunFor(8.0);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_SixBotsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pr
