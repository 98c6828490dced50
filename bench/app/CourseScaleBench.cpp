// Frame cost against the number of characters on a shipped course: CarreraGrande (hammers,
// fake tiles, ice, checkpoints, coins, the obstacle spawner) with its player and 7, 15, 31,
// 59, 119 or 239 route-running bots made from the shipped bot rig, all the game's components
// on. Measured in the race, from 4 s after the lobby: "median_us" and "p99_us" per 1/60 s
// frame, and "us_per_character" (median over characters) to read the curve by.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "app/AllTypes.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "race/TimePlayOfline.h"

namespace pr {
namespace {

// The course with `bots` copies of its first bot, on a grid over the start floor.
std::string CourseWithBots(int bots) {
  std::ifstream in(std::string(PR_CONTENT_DIR) + "/scenes/CarreraGrande.json");
  nlohmann::json scene = nlohmann::json::parse(in);
  auto& objects = scene["objects"];
  nlohmann::json bot0;
  for (auto it = objects.begin(); it != objects.end();) {
    const std::string id = it->value("id", "");
    if (id.rfind("bot", 0) == 0 && id.size() > 3 && std::isdigit(static_cast<unsigned char>(id[3]))) {
      if (id == "bot0") bot0 = *it;
      it = objects.erase(it);
    } else {
      ++it;
    }
  }
  nlohmann::json list = nlohmann::json::array();
  for (int k = 0; k < bots; ++k) {
    nlohmann::json b = bot0;
    const std::string id = "bot" + std::to_string(k);
    b["id"] = id;
    // Ten to a row, 1.1 m apart, rows back from the start line.
    b["position"] = {-4.95 + 1.1 * (k % 10), 0.1, 2.0 + 1.6 * (k / 10)};
    b["overrides"]["rig"]["name"] = "Bot" + std::to_string(k);
    b["overrides"]["rig"]["components"]["SkinsIA"]["IdBot"] = k % 6;
    objects.push_back(b);
    if (k < 6) list.push_back({{"ref", id}});
  }
  for (auto& o : objects)
    if (o.value("id", "") == "bots") o["components"][0]["bots"] = list;
  return scene.dump();
}

void BM_CourseFrameByCharacters(benchmark::State& state) {
  const int characters = static_cast<int>(state.range(0));
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(PR_CONTENT_DIR, types);
  content.AddSceneText("ScaleCourse", CourseWithBots(characters - 1));
  Engine e;
  content.Attach(e);
  if (!e.LoadSceneNow("ScaleCourse")) {
    state.SkipWithError("the course did not load");
    return;
  }
  auto* clock = e.FindObjectOfType<TimePlayOfline>();
  if (!clock || !e.RunUntil([&] { return clock->GetFinLoby(); }, 60.0)) {
    state.SkipWithError("the lobby did not end");
    return;
  }
  e.RunFor(4.0);
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    e.Tick();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["us_per_character"] = us[us.size() / 2] / characters;
  state.counters["log_errors"] = static_cast<double>(e.log().ErrorCount());
  for (const auto& l : e.log().Recent())
    if (l.level == LogLevel::Error) {
      state.SetLabel(l.text);
      break;
    }
}
BENCHMARK(BM_CourseFrameByCharacters)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(900)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(60)
    ->Arg(120)
    ->Arg(240);

}  // namespace
}  // namespace pr
