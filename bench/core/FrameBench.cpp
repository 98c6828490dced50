// The costs every frame pays: per-frame hook dispatch over many components, timed calls
// by method name from scheduling to firing, components parked until their object is
// active, and lookups by type. Run bench_core; the figures to read are the "per_*"
// counters (seconds per item).
#include <benchmark/benchmark.h>

#include "platform/core/Component.h"

namespace pr {
namespace {

class Spinner : public Component {
 public:
  static constexpr std::string_view kTypeName = "BenchSpinner";
  int n = 0;
  void Update() override { ++n; }
};

class Pinged : public Component {
 public:
  static constexpr std::string_view kTypeName = "BenchPinged";
  static void Reflect(TypeBuilder<Pinged>& t) {
    t.Method("Ping", &Pinged::Ping).Method("PingWithALongerName", &Pinged::Ping);
  }
  int n = 0;
  void Ping() { ++n; }
};

// Components that take no per-frame call, beside the ones that do.
class Still : public Component {
 public:
  static constexpr std::string_view kTypeName = "BenchStill";
};

// One frame over `range(0)` components that override Update, each on its own object.
void BM_UpdateDispatch(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  Engine e;
  std::vector<Spinner*> spinners;
  for (int i = 0; i < count; ++i) spinners.push_back(&e.CreateObject("o").AddComponent<Spinner>());
  for (int i = 0; i < 10'000; ++i) e.CreateObject("s").AddComponent<Still>();
  e.Tick();  // Start
  for (auto _ : state) e.Tick();
  benchmark::DoNotOptimize(spinners.front()->n);
  state.counters["per_component"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateDispatch)->Arg(10'000);

// `range(0)` timed calls scheduled at zero delay on distinct components, then fired by one
// frame: the cost of one timed call from Invoke to the call.
void BM_TimedCall(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  Engine e;
  std::vector<Pinged*> targets;
  for (int i = 0; i < count; ++i) targets.push_back(&e.CreateObject("p").AddComponent<Pinged>());
  e.Tick();
  // Names past the short-string buffer ("InstanciarForma2", "terminarAbilidad0") too.
  const char* method = state.range(1) ? "PingWithALongerName" : "Ping";
  for (auto _ : state) {
    for (Pinged* p : targets) p->Invoke(method, 0.0f);
    e.Tick();
  }
  benchmark::DoNotOptimize(targets.front()->n);
  state.counters["per_call"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TimedCall)->ArgsProduct({{1, 100, 1'000}, {0, 1}});

// A timed call scheduled and fired while many others wait (a course full of clocks,
// spawners and hammers): one call per frame against `range(0)` pending ones.
void BM_TimedCallAmongPending(benchmark::State& state) {
  const auto pending = static_cast<int>(state.range(0));
  Engine e;
  auto& waiting = e.CreateObject("w").AddComponent<Pinged>();
  for (int i = 0; i < pending; ++i) waiting.Invoke("Ping", 1e6f);
  auto& p = e.CreateObject("p").AddComponent<Pinged>();
  e.Tick();
  for (auto _ : state) {
    p.Invoke("Ping", 0.0f);
    e.Tick();
  }
  benchmark::DoNotOptimize(p.n);
  state.counters["per_call"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TimedCallAmongPending)->Arg(1'000);

// A frame while `range(0)` components wait on inactive objects to start (pooled
// obstacles, hidden panels): the frame should not pay for them until one is activated.
void BM_FrameWithParkedComponents(benchmark::State& state) {
  const auto parked = static_cast<int>(state.range(0));
  Engine e;
  SceneObject& pool = e.CreateObject("pool");
  pool.SetActive(false);
  for (int i = 0; i < parked; ++i) e.CreateObject("p", &pool.transform()).AddComponent<Spinner>();
  auto& live = e.CreateObject("live").AddComponent<Spinner>();
  e.Tick();
  for (auto _ : state) e.Tick();
  benchmark::DoNotOptimize(live.n);
  state.counters["per_frame"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithParkedComponents)->Arg(0)->Arg(1'000);

template <int N>
class Filler : public Component {
 public:
  static constexpr std::string_view kTypeName = "BenchFiller";
};

// GetComponent<T> for the last of eight components (a character's Respawn, Health or
// Locomotion looked up each frame): the cost of passing the seven others.
void BM_GetComponentPastOthers(benchmark::State& state) {
  Engine e;
  SceneObject& o = e.CreateObject("c");
  o.AddComponent<Filler<0>>();
  o.AddComponent<Filler<1>>();
  o.AddComponent<Filler<2>>();
  o.AddComponent<Filler<3>>();
  o.AddComponent<Filler<4>>();
  o.AddComponent<Filler<5>>();
  o.AddComponent<Still>();
  o.AddComponent<Pinged>();
  for (auto _ : state) benchmark::DoNotOptimize(o.GetComponent<Pinged>());
  state.counters["per_lookup"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetComponentPastOthers);

}  // namespace
}  // namespace pr
