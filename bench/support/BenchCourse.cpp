/*
 * Builds a fixed physics course out of boxes, places characters on it and times the engine's steps
 * over it. Every position comes from an index and no random number is used, so each run meets the
 * same layout.
 */
#include "support/BenchCourse.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace pr::bench {

SceneObject& Box(Engine& e, const std::string& name, Vec3 pos, Vec3 size, bool trigger) {
  SceneObject& o = e.CreateObject(name);
  o.transform().SetPosition(pos);
  auto& c = o.AddComponent<BoxCollider>();
  c.size = size;
  c.isTrigger = trigger;
  return o;
}

void BuildStaticCourse(Engine& e) {
  int n = 0;
  // Tiles stand 3 m and 7.5 m apart but are 0.05 m larger, so neighbours overlap and leave no gap.
  // Their tops step through 0, 0.02 and 0.04 m along x.
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 4; ++j)
      Box(e, "tile" + std::to_string(n++), Vec3(-150.0f + 3.0f * i, -0.5f + 0.02f * (i % 3), -11.25f + 7.5f * j),
          Vec3(3.05f, 1.0f, 7.55f), false);
  // Even indices give side walls, alternating between z = 15.5 and -15.5; odd ones give low blocks
  // that cross the floor diagonally.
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
}

// Runner 29, the last of kRunners, starts at x = 135.5, z = 6.5, still on the floor.
Vec3 RunnerStart(int i) { return Vec3(-140.0f + 9.5f * i, 0.05f, -8.0f + 0.5f * i); }

Locomotion& AddRunner(Engine& e, int i, bool triggerHitbox) {
  const Vec3 at = RunnerStart(i);
  SceneObject& root = e.CreateObject("runner" + std::to_string(i));
  root.transform().SetPosition(at);
  auto& loco = root.AddComponent<Locomotion>();
  SceneObject& model = e.CreateObject("model", &root.transform());
  SceneObject& col = e.CreateObject("collider", &model.transform());
  // Half of the 1.8 m height, so the capsule's lower end is level with the root.
  col.transform().SetPosition(at + Vec3(0, 0.9f, 0));
  auto& cap = col.AddComponent<CapsuleCollider>();
  cap.radius = 0.4f;
  cap.height = 1.8f;
  cap.isTrigger = triggerHitbox;
  return loco;
}

// Each tick is timed by itself because a mean would hide the slow frames.
void MeasureFrames(benchmark::State& state, Engine& e) {
  std::vector<double> us;
  us.reserve(1 << 16);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    e.Tick();
    const auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  if (us.empty()) return;
  state.counters["median_us"] = us[us.size() / 2];
  // With 1000 samples this is index 990; the min keeps the index inside the array.
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

}  // namespace pr::bench
