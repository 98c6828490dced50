#pragma once
// The test course the physics and navigation benchmarks share: 300 x 30 m along x, 400
// floor tiles, 100 walls and blocks, 100 trigger volumes standing on the floor, and 30
// character slots spread along it.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/character/Locomotion.h"
#include "platform/physics/Collider.h"

namespace pr::bench {

// Turns a character's input a little every step, so it runs in wide circles.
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

// Counts the trigger events of a volume.
class Counter : public Component {
 public:
  static constexpr std::string_view kTypeName = "BenchCounter";
  int enters = 0, stays = 0, exits = 0;
  void OnTriggerEnter(Collider&) override { ++enters; }
  void OnTriggerStay(Collider&) override { ++stays; }
  void OnTriggerExit(Collider&) override { ++exits; }
};

constexpr int kRunners = 30;

SceneObject& Box(Engine& e, const std::string& name, Vec3 pos, Vec3 size, bool trigger);
// The floor, walls, blocks and trigger volumes (each with a Counter).
void BuildStaticCourse(Engine& e);
// Where runner i starts.
Vec3 RunnerStart(int i);
// A character at runner i's start: a Locomotion root with its capsule two levels below.
// The capsule is solid (characters block each other), or a trigger as on the shipped rigs
// (characters pass through each other and bump by trigger contact).
Locomotion& AddRunner(Engine& e, int i, bool triggerHitbox = false);
// Ticks once per benchmark iteration and sets the "median_us" and "p99_us" counters.
void MeasureFrames(benchmark::State& state, Engine& e);

}  // namespace pr::bench
