// What `play` reports against what the game showed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "app/Commands.h"
#include "app/offline/MatchDriver.h"
#include "app/report/Report.h"
#include "bots/SkinsIA.h"
#include "platform/core/Component.h"
#include "platform/physics/Collider.h"
#include "platform/physics/TriggerDispatch.h"
#include "race/Contador.h"

namespace pr {
namespace {

// In the frame whose end leaves a course, brings one bot that has not arrived over the
// finish line: the row it gets is the table's last before the scene goes.
class LastFrameArrival : public EngineService {
 public:
  explicit LastFrameArrival(Engine& e) : e_(e) {}
  void NetworkIn() override {
    if (e_.pendingScene().empty() || !e_.FindObject("ManagerObjects")) return;
    Contador* line = e_.FindObjectOfType<Contador>();
    if (!line || done_.count(e_.sceneName())) return;
    auto counted = [&](const SceneObject& root) {
      for (const auto& r : line->lleguoLista)
        if (r.Get() == &root) return true;
      return false;
    };
    for (SkinsIA* bot : e_.FindObjectsOfType<SkinsIA>()) {
      SceneObject& root = bot->gameObject();
      if (counted(root)) continue;
      for (const auto& model : root.children())
        for (const auto& part : model->children())
          if (Collider* c = part->GetComponent<Collider>()) {
            SendTriggerEnter(*line->gameObject().GetComponent<Collider>(), *c);
            if (counted(root)) {
              done_[e_.sceneName()] = bot->nombreIA ? bot->nombreIA->text : root.name();
              return;
            }
          }
    }
  }
  std::map<std::string, std::string> done_;  // course -> the bot brought in

 private:
  Engine& e_;
};

// A device over the game's content with a fresh profile in memory.
std::unique_ptr<Device> MatchDevice(std::uint64_t seed, std::string& error) {
  AppOptions opt;
  const char* dir = std::getenv("PR_CONTENT_DIR");
  opt.contentDir = dir && *dir ? dir : "content";
  opt.profilePath = ":memory:";
  opt.seed = seed;
  return MakeDevice(opt, error);
}

TEST(MatchReport, AnArrivalInTheLastFrameOfACourseIsReported) {
  std::string error;
  std::unique_ptr<Device> d = MatchDevice(3, error);
  ASSERT_TRUE(d) << error;
  auto& late = d->engine->Service<LastFrameArrival>();
  std::ostringstream out;
  std::unique_ptr<Reporter> report = MakeJsonReporter(out);
  FramePacer pacer(false);
  MatchDriver driver(*d->engine, *report, pacer);
  ASSERT_TRUE(driver.Play("Ana", error)) << error;
  ASSERT_FALSE(late.done_.empty()) << "no course ended with a bot still running";
  std::map<std::string, std::set<std::string>> arrived;  // scene -> names reported
  std::map<int, std::string> scenes;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    const auto j = nlohmann::json::parse(line);
    if (j["event"] == "course") scenes[j["number"].get<int>()] = j["scene"].get<std::string>();
    if (j["event"] == "arrival") arrived[scenes[j["number"].get<int>()]].insert(j["name"].get<std::string>());
  }
  for (const auto& [scene, bot] : late.done_) EXPECT_EQ(arrived[scene].count(bot), 1u) << scene << ": " << bot;
}

// The status line is built only for a reporter that shows it: a terminal gets it, a pipe
// and the JSON lines do not.
TEST(MatchReport, ProgressLinesOnlyWhereShown) {
  std::ostringstream sink;
  EXPECT_TRUE(MakeTextReporter(sink, true)->WantsProgress());
  EXPECT_FALSE(MakeTextReporter(sink, false)->WantsProgress());
  EXPECT_FALSE(MakeJsonReporter(sink)->WantsProgress());

  std::string error;
  std::unique_ptr<Device> d = MatchDevice(6, error);
  ASSERT_TRUE(d) << error;
  std::ostringstream out;
  std::unique_ptr<Reporter> report = MakeTextReporter(out, true);
  FramePacer pacer(false);
  MatchDriver driver(*d->engine, *report, pacer);
  ASSERT_TRUE(driver.Play("Ana", error)) << error;
  EXPECT_NE(out.str().find(", heading for "), std::string::npos) << out.str();
}

}  // namespace
}  // namespace pr
