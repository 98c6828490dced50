// Loading a course-sized scene file: 2,000 objects, a quarter of them from templates, with
// references between objects. Target: a cold load (read, parse, check, build) within 20 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/content/ContentLibrary.h"
#include "platform/content/Json.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/UiTypes.h"

namespace pr {
namespace {

class Spinner : public Component {
 public:
  static constexpr std::string_view kTypeName = "Spinner";
  static void Reflect(TypeBuilder<Spinner>& t) {
    t.Field("speed", &Spinner::speed).Field("axis", &Spinner::axis).Field("next", &Spinner::next)
        .Field("route", &Spinner::route);
  }
  static void Validate(const Spinner& s, Validation& v) {
    if (s.speed < 0) v.Fail("speed", "must not be negative");
  }
  float speed = 0;
  Vec3 axis{0, 1, 0};
  Ref<Transform> next;
  std::vector<Vec3> route;
};

constexpr int kPlain = 1500;     // plain objects
constexpr int kInstances = 100;  // template instances of 5 objects each

std::string TemplateText() {
  return R"({"objects": [{"id": "root", "name": "Hammer", "components": [{"type": "Spinner", "speed": 2,
    "next": {"ref": "head"}}], "children": [
      {"id": "arm", "position": [0, 1, 0], "children": [{"id": "head", "position": [0, 2, 0],
        "components": [{"type": "Spinner", "speed": 1}]}]},
      {"id": "base", "components": [{"type": "Text", "text": "hammer"}]},
      {"id": "label", "components": [{"type": "Text", "text": "x"}]}]}]})";
}

std::string SceneText() {
  std::string s = "{\"objects\": [\n";
  for (int i = 0; i < kPlain; ++i) {
    const std::string n = std::to_string(i);
    s += "{\"id\": \"o" + n + "\", \"name\": \"Tile" + n + "\", \"tag\": \"Suelo\", \"position\": [" + n +
         ", 0, 1.5], \"rotation\": [0, " + std::to_string(i % 360) + ", 0], \"components\": [";
    s += "{\"type\": \"Spinner\", \"speed\": 1.5, \"axis\": [0, 0, 1], \"route\": [[0, 0, 0], [1, 0, 0], [2, 0, 0]]";
    if (i > 0) s += ", \"next\": {\"ref\": \"o" + std::to_string((i * 7) % kPlain) + "\"}";
    s += "}";
    if (i % 10 == 0) s += ", {\"type\": \"Text\", \"text\": \"sign " + n + "\"}";
    s += "]}";
    s += ",\n";
  }
  for (int i = 0; i < kInstances; ++i) {
    const std::string n = std::to_string(i);
    s += "{\"id\": \"h" + n + "\", \"template\": \"Hammer\", \"position\": [" + n +
         ", 5, 0], \"overrides\": {\"head\": {\"components\": {\"Spinner\": {\"speed\": 3, \"next\": {\"ref\": \"o" + n +
         "\"}}}}}}";
    s += i + 1 < kInstances ? ",\n" : "\n";
  }
  s += "]}\n";
  return s;
}

struct Content {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "pr_bench_content";
  TypeRegistry types;
  Content() {
    RegisterUiTypes(types);
    types.Add<Spinner>();
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::create_directories(dir / "templates");
    std::ofstream(dir / "scenes" / "Course.json") << SceneText();
    std::ofstream(dir / "templates" / "Hammer.json") << TemplateText();
  }
  ~Content() { std::filesystem::remove_all(dir); }
};

void BM_ParseSceneText(benchmark::State& state) {
  const std::string text = SceneText();
  for (auto _ : state) {
    Value v;
    std::string err;
    if (!ParseJsonText(text, "Course.json", v, err)) state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(v);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseSceneText)->Unit(benchmark::kMillisecond);

// First load of a scene: read the files, parse, check everything, build.
void BM_LoadSceneCold(benchmark::State& state) {
  Content c;
  Engine engine;
  engine.RegisterScene("Empty", [](Engine&) {});
  std::size_t objects = 0;
  for (auto _ : state) {
    auto lib = std::make_unique<ContentLibrary>(c.dir.string(), c.types);
    lib->Attach(engine);
    if (!engine.LoadSceneNow("Course")) state.SkipWithError("load failed");
    state.PauseTiming();
    engine.Tick();  // as a game would: the scene starts before the next load
    objects = 0;
    engine.ForEachObject([&](SceneObject&) { ++objects; });
    engine.SetSceneSource({});
    engine.SetTemplateSource({});
    lib.reset();                   // dropping the cache is not part of loading
    engine.LoadSceneNow("Empty");  // nor is unloading the previous course
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_LoadSceneCold)->Unit(benchmark::kMillisecond);

// What `partyrace check` spends on the file: read, parse, build in a scratch engine, check.
void BM_CheckFile(benchmark::State& state) {
  Content c;
  ContentLibrary lib(c.dir.string(), c.types);
  const std::string path = (c.dir / "scenes" / "Course.json").string();
  for (auto _ : state)
    if (!lib.CheckFile(path).empty()) state.SkipWithError("faults");
}
BENCHMARK(BM_CheckFile)->Unit(benchmark::kMillisecond);

// Loading the same scene again: the checked document is cached, only the build remains.
void BM_LoadSceneCached(benchmark::State& state) {
  Content c;
  Engine engine;
  engine.RegisterScene("Empty", [](Engine&) {});
  ContentLibrary lib(c.dir.string(), c.types);
  lib.Attach(engine);
  if (!engine.LoadSceneNow("Course")) state.SkipWithError("load failed");
  engine.Tick();
  engine.LoadSceneNow("Empty");
  for (auto _ : state) {
    if (!engine.LoadSceneNow("Course")) state.SkipWithError("load failed");
    state.PauseTiming();
    engine.Tick();
    engine.LoadSceneNow("Empty");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadSceneCached)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pr
