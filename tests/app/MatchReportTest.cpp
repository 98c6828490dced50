// What `play` reports against what the game showed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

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
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Per course: the arrivals, then the result, then why the list is short; the player named as
// one of the bots is still the one marked "(you)".
TEST(MatchReport, EachCourseReadsInOrderAndThePlayerIsToldApartByIdentity) {
  // Seed 2 reaches the podium; on seed 3 the bot Gordo arrives just before the player.
  for (const auto& [seed, botGordoArrives] : {std::pair<std::uint64_t, bool>{2, false}, {3, true}}) {
    SCOPED_TRACE(seed);
    std::string error;
    std::unique_ptr<Device> d = MatchDevice(seed, error);
    ASSERT_TRUE(d) << error;
    std::ostringstream out;
    std::unique_ptr<Reporter> report = MakeTextReporter(out, false);
    FramePacer pacer(false);
    MatchDriver driver(*d->engine, *report, pacer);
    ASSERT_TRUE(driver.Play("Gordo", error)) << error;  // a bot of the roster is named Gordo
    const std::string text = out.str();
    SCOPED_TRACE(text);
    int courses = 0, yours = 0, gordos = 0, qualifying = 0, arrivals = 0, qualified = 0;
    bool resultSeen = false, podium = false;
    for (const std::string& line : Lines(text)) {
      if (line.rfind("Course ", 0) == 0) {
        ++courses;
        resultSeen = false;
        arrivals = 0;
        qualifying = std::atoi(line.c_str() + line.find('(') + 1);
      } else if (line.rfind("    ", 0) == 0 && !podium) {
        EXPECT_FALSE(resultSeen) << "an arrival after the result: " << line;
        ++arrivals;
        gordos += line.find(". Gordo") != std::string::npos ? 1 : 0;
        yours += line.find("(you)") != std::string::npos ? 1 : 0;
      } else if (line.rfind("  qualified", 0) == 0 || line.rfind("  eliminated", 0) == 0) {
        resultSeen = true;
        qualified += line[2] == 'q' ? 1 : 0;
      } else if (line.rfind("  the course ended when you continued", 0) == 0) {
        EXPECT_TRUE(resultSeen);
        EXPECT_NE(line.find(std::to_string(arrivals) + " of " + std::to_string(qualifying) + " places taken, " +
                            std::to_string(qualifying - arrivals) + " still open"),
                  std::string::npos);
      } else if (line == "Podium:") {
        podium = true;
      }
    }
    EXPECT_EQ(courses, 3);
    EXPECT_EQ(yours, qualified) << "the player arrives on each course it qualified on";
    EXPECT_EQ(podium, text.find("  +1 score for winning the match\nProfile: Gordo,") != std::string::npos);
    if (botGordoArrives) {
      EXPECT_GT(gordos, yours) << "the bot Gordo arrived too, without (you)";
    }
  }
}

// Online, the result reads as words; the developer's figures are in the JSON line only.
TEST(MatchReport, AnOnlineResultReadsAsWordsAndKeepsTheFiguresForJson) {
  OnlineEvent r{"result", {}};
  r.Add("room", "Sala").Add("players", 4).Add("scene", "DemoRoom").Add("arrived", true).Add("place", 2);
  r.Add("points", 90).Add("expected", 90).Add("coins", 1).Add("alive", "3/8").Add("rigs", "1:Ana:0, 2:Ben:1");
  r.Add("labels_ok", true).Add("rtt_p99_ms", 4);
  std::ostringstream text, json;
  MakeTextReporter(text, false)->Online(65, r);
  MakeJsonReporter(json)->Online(65, r);
  EXPECT_EQ(text.str(),
            "1:05  result: you arrived 2nd on DemoRoom in room 'Sala' of 4 players: 90 race points, 1 coin; the alive "
            "counter read 3/8\n");
  const nlohmann::json j = nlohmann::json::parse(json.str());
  EXPECT_EQ(j["rigs"], "1:Ana:0, 2:Ben:1");
  EXPECT_EQ(j["rtt_p99_ms"], 4);

  OnlineEvent out{"result", {}};
  out.Add("room", "Sala").Add("players", 1).Add("scene", "DemoRoom").Add("arrived", false).Add("points", 0);
  out.Add("coins", 0).Add("alive", "0/8");
  std::ostringstream text2;
  MakeTextReporter(text2, false)->Online(5, out);
  EXPECT_EQ(text2.str(),
            "0:05  result: you did not arrive on DemoRoom in room 'Sala' of 1 player: 0 race points, 0 coins; the alive "
            "counter read 0/8\n");
}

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
