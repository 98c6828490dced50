// The cost of one frame of a course full of hazards: 30 characters running circles over
// 10 checkpoints, 4 ice zones, 20 fake tiles, 40 coin slots (7 coins) and an obstacle
// spawner with a removal zone, against the same colliders with no game components.
#include <benchmark/benchmark.h>

#include <cmath>

#include "hazards/Deslisarse.h"
#include "hazards/FloordFalse.h"
#include "hazards/LanzarPersonaje.h"
#include "hazards/ManagerMonedas.h"
#include "hazards/ManagerObstaculos.h"
#include "hazards/MovimientoObstaculos.h"
#include "hazards/ObtenerMonedas.h"
#include "match/PuntosMonedas.h"
#include "survival/CourseFixture.h"
#include "survival/Respawn.h"

namespace pr {
namespace {

// Builds one course in two variants and times its frames; the withGame flag decides whether the
// game components are added to the shared floor, zones, tiles, coins and runners. The constructor
// lays everything out, then the frame loop steers the runners and ticks the engine. Steering has
// to come before each tick, since a heading is right only for the position it was computed from.
struct HazardCourse {
  Engine e{test::TestConfig()};
  // Rigs refer to objects owned by the engine, which is declared first and so outlives them.
  std::vector<test::Rig> runners;

  explicit HazardCourse(bool withGame) {
    e.RegisterTemplate("Roca", [](Engine& en, Transform* parent) -> SceneObject& {
      SceneObject& o = en.CreateObject("Roca", parent);
      o.SetTag("Obstaculo");
      o.AddComponent<Rigidbody>().useGravity = true;
      o.AddComponent<BoxCollider>();
      return o;
    });
    Engine::BuildScope scope(e);
    test::MakeFloor(e, Vec3(0), Vec3(120, 1, 120));
    for (int k = 1; k <= 10; ++k)
      test::MakeZone(e, std::to_string(k), "CheckPoint", Vec3(-45.0f + 10.0f * static_cast<float>(k - 1), 1, 0), Vec3(2, 2, 40));
    for (int k = 0; k < 4; ++k)
      test::MakeZone(e, "Hielo", "friccion", Vec3(-30.0f + 20.0f * static_cast<float>(k), 0.5f, 20), Vec3(10, 1, 10));
    for (int k = 0; k < 20; ++k) {
      SceneObject& tile = test::MakeObject(e, "Tile", Vec3(-38.0f + 4.0f * static_cast<float>(k), 0.01f, -30));
      // Two colliders share the tile: a solid slab 0.02 thick resting on y = 0, and a trigger 1
      // high above it. The 3.9 width at a spacing of 4 leaves a gap of 0.1 between tiles.
      tile.AddComponent<BoxCollider>().size = Vec3(3.9f, 0.02f, 3.9f);
      auto& feel = tile.AddComponent<BoxCollider>();
      feel.isTrigger = true;
      feel.size = Vec3(3.9f, 1, 3.9f);
      feel.center = Vec3(0, 0.5f, 0);
      SceneObject& visual = test::MakeObject(e, "Champi", tile.transform().position(), &tile.transform());
      if (withGame) tile.AddComponent<FloordFalse>().champipropio = &visual;
    }
    SceneObject& box = test::MakeObject(e, "Monedas");
    // Null in the plain variant, which the checks below rely on. The manager is made before the
    // coins because each coin's component points back to it.
    ManagerMonedas* coins = withGame ? &test::MakeObject(e, "ManagerMonedas").AddComponent<ManagerMonedas>() : nullptr;
    if (coins) coins->monedaContenedor = &box;
    for (int k = 0; k < 40; ++k) {
      const Vec3 at(-39.0f + 2.0f * static_cast<float>(k), 0, 40);
      SceneObject& slot = test::MakeObject(e, "Slot", at, &box.transform());
      SceneObject& coin = test::MakeObject(e, "Moneda", at + Vec3(0, 1, 0), &slot.transform());
      coin.AddComponent<SphereCollider>().isTrigger = true;
      if (coins) coin.AddComponent<ObtenerMonedas>().manager = coins;
    }
    // Wider than the 120 by 120 floor and well below it, so it also lies under the space beyond
    // the edges.
    SceneObject& sink = test::MakeZone(e, "Fin", "Untagged", Vec3(0, -20, 0), Vec3(200, 2, 200)).gameObject();
    if (withGame) {
      sink.AddComponent<MovimientoObstaculos>();
      auto& spawner = test::MakeObject(e, "Obstaculos").AddComponent<ManagerObstaculos>();
      spawner.tiempo = 0.5f;
      spawner.obstaculos = {&test::MakeObject(e, "Roca", Vec3(70, 3, 70))};
    }
    for (int i = 0; i < 30; ++i) {
      // Runners start 12 degrees apart on a circle of radius 40; the first stands at (40, 0, 0).
      const float a = 6.2831853f * static_cast<float>(i) / 30.0f;
      test::Rig r = test::MakeCharacter(e, "Runner", Vec3(40 * std::cos(a), 0, 40 * std::sin(a)));
      if (withGame) {
        r.root->AddComponent<Respawn>();
        r.root->AddComponent<LanzarPersonaje>().controllPersonaje = r.locomotion;
        r.root->AddComponent<Deslisarse>().character = r.locomotion;
        r.root->AddComponent<PuntosMonedas>();
      }
      runners.push_back(r);
    }
  }

  // Every runner heads around the course's centre.
  void Steer() {
    // The heading is the position turned a quarter circle: at (40, 0, 0) it is about (0, 0, 1).
    // The small offset keeps normalize from dividing by zero for a runner exactly at the centre.
    for (auto& r : runners) {
      const Vec3 p = r.root->transform().position();
      r.locomotion->SetInput(glm::normalize(Vec3(-p.z, 0, p.x) + Vec3(0.001f)));
    }
  }
};

void Frame(benchmark::State& state, bool withGame) {
  HazardCourse c(withGame);
  c.Steer();
  // Two simulated seconds pass untimed on the first heading, so start-up work stays out of the
  // figures.
  c.e.RunFor(2.0);
  for (auto _ : state) {
    c.Steer();
    c.e.Tick();
  }
  // The rate flag divides by measured time: 600 frames of 1/60 s in 0.5 s give 20.
  state.counters["sim_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * c.e.frameTime(), benchmark::Counter::kIsRate);
}

void BM_HazardCourseFrame(benchmark::State& state) { Frame(state, true); }
void BM_SameCollidersNoGameComponents(benchmark::State& state) { Frame(state, false); }

BENCHMARK(BM_HazardCourseFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SameCollidersNoGameComponents)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pr
