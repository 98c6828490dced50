// The offline race's own cost: a whole course (3 s lobby, 2:30 race) with its clock, result
// manager, finish line and arrival table, six bots and the player reaching the line through
// real trigger contacts; and the cost of one arrival on a busy line.
#include <benchmark/benchmark.h>

#include <memory>

#include "bots/SkinsIA.h"
#include "match/GanarPuntos.h"
#include "match/SeleccionDeScena.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/TriggerDispatch.h"
#include "platform/ui/Widgets.h"
#include "race/Contador.h"
#include "race/ManagerWinnerOffline.h"
#include "race/PositionsTable.h"
#include "race/TimePlayOfline.h"

namespace pr {
namespace {

// The two objects of a character that the benchmarks touch: the root is moved and counted, and the
// collider two levels below it makes the contact. The engine owns both, so a Rig must not be used
// once its engine is gone.
struct Rig {
  SceneObject* root;
  Collider* hit;
};

// The id only sets a bot's IdBot; the player has none, which is why Build can pass -1 for it.
Rig MakeRig(Engine& e, const std::string& name, bool player, int id, float x) {
  SceneObject& root = e.CreateObject(name);
  root.transform().SetPosition(Vec3(x, 1, 0));
  if (player) root.SetTag("Player");
  auto& body = root.AddComponent<Rigidbody>();
  // Kinematic and free of gravity, because the course has no floor and the benchmark places the
  // bodies itself.
  body.isKinematic = true;
  body.useGravity = false;
  SceneObject& model = e.CreateObject("Model", &root.transform());
  SceneObject& hit = e.CreateObject("Hit", &model.transform());
  if (player) hit.SetTag("Player");
  auto& sphere = hit.AddComponent<SphereCollider>();
  e.CreateObject("nombre", &root.transform()).AddComponent<TextMesh>().text = name;
  if (player)
    root.AddComponent<GanarPuntos>();
  else
    root.AddComponent<SkinsIA>().IdBot = id % 6;
  return {&root, &sphere};
}

struct Course {
  ManagerWinnerOffline* manager;
  BoxCollider* finish;
  std::vector<Rig> rigs;  // the player last
};

// The finish stands at z = 50 and the rigs at z = 0, so nobody touches the line until a benchmark
// moves a rig there or sends the contact itself.
Course Build(Engine& e, int bots) {
  Engine::BuildScope scope(e);
  auto& record = e.CreateObject("CambioScena").AddComponent<SeleccionDeScena>();
  record.countMapaActual = 3;
  // Six entries match the six values IdBot can take, since MakeRig reduces the index modulo 6: bot
  // 63 gets 3.
  record.numSkinIA.assign(6, 0);
  Course c{};
  auto& clock = e.CreateObject("Clock").AddComponent<TimePlayOfline>();
  clock.segundos = 3;
  clock.timeActual = &e.CreateObject("Time").AddComponent<Text>();
  clock.obstaculoInicial = &e.CreateObject("O");
  clock.Objetivo = &e.CreateObject("G");
  SceneObject& place = e.CreateObject("Place", &e.CreateObject("Box").transform());
  place.AddComponent<Text>();
  c.manager = &e.CreateObject("ManagerObjects").AddComponent<ManagerWinnerOffline>();
  for (auto* r : {&c.manager->panelGanador, &c.manager->winnerPanel, &c.manager->loserPanel, &c.manager->textLoser,
                  &c.manager->salidaX})
    *r = &e.CreateObject("Panel");
  c.manager->textWinner = &place;
  c.manager->time = &clock;
  auto& table = e.CreateObject("Positions").AddComponent<PositionsTable>();
  table.panelPositionsTable = &e.CreateObject("Rows");
  SceneObject& meta = e.CreateObject("Meta");
  meta.SetTag("winner");
  meta.transform().SetPosition(Vec3(0, 1, 50));
  c.finish = &meta.AddComponent<BoxCollider>();
  c.finish->isTrigger = true;
  c.finish->size = Vec3(10, 4, 1);
  auto& line = meta.AddComponent<Contador>();
  line.scManagerWinnerOffline = c.manager;
  line.posiciones = &table;
  for (int i = 0; i < bots; ++i) c.rigs.push_back(MakeRig(e, "Bot" + std::to_string(i), false, i, 2.0f * float(i)));
  c.rigs.push_back(MakeRig(e, "Player", true, -1, -2.0f));
  return c;
}

void BM_WholeOfflineCourse(benchmark::State& state) {
  constexpr double kCourseSeconds = 153.0;
  for (auto _ : state) {
    Engine e;
    Course c = Build(e, 6);
    // One character reaches the line every 10 s of the race.
    for (std::size_t i = 0; i < c.rigs.size(); ++i) {
      // The first wait covers the 3 s lobby and 10 s of race, so the moves fall at 13 s, 23 s and
      // so on, up to 73 s for the player.
      e.RunFor(i == 0 ? 13.0 : 10.0);
      c.rigs[i].root->transform().SetPosition(Vec3(0, 1, 50));
    }
    // Runs out the remaining 80 s or so. The player's contact is also met here, because its move
    // comes after the loop's last run.
    e.RunFor(kCourseSeconds - e.time());
    benchmark::DoNotOptimize(c.manager->position);
    // Six bots and the player make seven. With an arrival missing, the time would stand for less
    // work than the name promises.
    if (c.manager->position != 7) state.SkipWithError("not every character arrived");
  }
  // Ten iterations in 2 s of measured time give 153 * 10 / 2 = 765.
  state.counters["simulated_s_per_wall_s"] =
      benchmark::Counter(kCourseSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeOfflineCourse)->Unit(benchmark::kMillisecond);

void BM_ArrivalOnABusyLine(benchmark::State& state) {
  const int characters = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    // On the heap so that it can be destroyed while the timer is paused; a local engine would be
    // torn down at the end of the scope, after timing has resumed.
    auto e = std::make_unique<Engine>();
    Course c = Build(*e, characters);
    e->Tick();
    state.ResumeTiming();
    for (const Rig& r : c.rigs) {
      SendTriggerEnter(*c.finish, *r.hit);
      c.manager->countLlegadaPublic(*r.root);
    }
    benchmark::DoNotOptimize(c.manager->position);
    state.PauseTiming();  // the engine's teardown is not the line's cost
    e.reset();
    state.ResumeTiming();
  }
  // One item is one arrival: Arg(8) builds eight bots and the player, so nine per iteration.
  state.SetItemsProcessed(state.iterations() * (characters + 1));
}
BENCHMARK(BM_ArrivalOnABusyLine)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pr
