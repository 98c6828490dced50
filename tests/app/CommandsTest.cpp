// The partyrace commands as a user meets them: their output, their exit codes, and that bad
// input writes nothing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sqlite3.h>

#include "app/Commands.h"
#include "platform/core/Component.h"
#include "platform/store/Prefs.h"

namespace pr {
namespace {

namespace fs = std::filesystem;

std::string ContentDir() {
  const char* d = std::getenv("PR_CONTENT_DIR");
  return d && *d ? d : "content";
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = fs::temp_directory_path() /
          ("pr_cmd_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    opt.contentDir = ContentDir();
    opt.profilePath = (tmp / "profile.db").string();
    opt.seed = 2;
  }
  void TearDown() override { fs::remove_all(tmp); }
  void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  fs::path tmp;
  AppOptions opt;
  std::ostringstream out, err;
};

TEST_F(Commands, CheckPassesOnShippedContentAndNamesEveryFault) {
  EXPECT_EQ(RunCheck(opt, out, err), 0) << err.str();
  const fs::path broken = tmp / "content";
  fs::copy(ContentDir(), broken, fs::copy_options::recursive);
  Write(broken / "scenes" / "Broken.json", R"({ "objects": [
    { "id": "clock", "components": [ { "type": "TimePlayOfline", "segundos": "five" } ] },
    { "id": "x", "components": [ { "type": "NoSuchType" } ] } ] })");
  opt.contentDir = broken.string();
  std::ostringstream out2, err2;
  EXPECT_EQ(RunCheck(opt, out2, err2), 1);
  EXPECT_NE(err2.str().find("scenes/Broken.json: object 'clock': TimePlayOfline.segundos: expected an integer"),
            std::string::npos)
      << err2.str();
  EXPECT_NE(err2.str().find("object 'x'"), std::string::npos) << err2.str();
}

TEST_F(Commands, ScriptDrivesTheHomeSceneAndNamesAFailingStep) {
  const fs::path script = tmp / "s.json";
  Write(script, R"([
    {"load": "InicioPedestal2"},
    {"type": "Canvas/NameEntry/Input", "text": "Leo"},
    {"run": 0.5},
    {"print": "Canvas/Profile/Name"},
    {"profile": ["NamePlayer", "Score"]},
    {"press": "Canvas/Nowhere"} ])");
  EXPECT_EQ(RunScriptFile(opt, script.string(), out, err), 1);
  EXPECT_NE(out.str().find("Canvas/Profile/Name: Leo\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("NamePlayer = Leo\nScore = 0\n"), std::string::npos) << out.str();
  EXPECT_NE(err.str().find("step 6 (press): no active object at 'Canvas/Nowhere'"), std::string::npos) << err.str();
}

TEST_F(Commands, BadInputIsAClearErrorAndWritesNothing) {
  // A profile file that is not a database: refused, left as it was.
  const fs::path notes = tmp / "notes.txt";
  Write(notes, "my notes\n");
  opt.profilePath = notes.string();
  EXPECT_EQ(RunPlay(opt, out, err), 2);
  EXPECT_NE(err.str().find(notes.string()), std::string::npos) << err.str();
  std::ifstream in(notes);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "my notes\n");
  // Broken content: refused before the profile is touched.
  const fs::path broken = tmp / "content";
  fs::copy(ContentDir(), broken, fs::copy_options::recursive);
  Write(broken / "scenes" / "InicioPedestal2.json", "{ \"objects\": [ ");
  opt.contentDir = broken.string();
  opt.profilePath = (tmp / "fresh.db").string();
  std::ostringstream err2;
  EXPECT_EQ(RunPlay(opt, out, err2), 2);
  EXPECT_NE(err2.str().find("scenes/InicioPedestal2.json: line"), std::string::npos) << err2.str();
  EXPECT_FALSE(fs::exists(tmp / "fresh.db"));
}

TEST_F(Commands, AProfileLockedByAnotherProcessIsSaidAtExitNotAnAbort) {
  {  // a profile made by an earlier run
    std::string error;
    std::unique_ptr<Device> d = MakeDevice(opt, error);
    ASSERT_TRUE(d);
    d->engine->prefs().SetString("NamePlayer", "Old");
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(opt.profilePath.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const fs::path script = tmp / "s.json";
  Write(script, R"([{"load": "InicioPedestal2"}, {"type": "Canvas/NameEntry/Input", "text": "Leo"},
                    {"print": "Canvas/Profile/Name"}])");
  EXPECT_EQ(RunScriptFile(opt, script.string(), out, err), 1);
  EXPECT_NE(out.str().find("Canvas/Profile/Name: Leo"), std::string::npos) << "the game went on: " << out.str();
  EXPECT_NE(err.str().find("partyrace script: profile '" + opt.profilePath + "': could not save NamePlayer = \"Leo\""),
            std::string::npos)
      << err.str();
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  auto p = Prefs::Open(opt.profilePath);
  EXPECT_EQ(p->GetString("NamePlayer"), "Old") << "the profile holds what was saved, whole";
}

TEST_F(Commands, PlayPrintsOneJsonEventPerLine) {
  opt.json = true;
  opt.name = "Ana";
  ASSERT_EQ(RunPlay(opt, out, err), 0) << err.str();
  std::istringstream lines(out.str());
  std::string line;
  std::map<std::string, int> kinds;
  double lastT = 0;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line);
    kinds[j.at("event").get<std::string>()]++;
    EXPECT_GE(j.at("t").get<double>(), lastT) << line;
    lastT = j.at("t").get<double>();
    if (j["event"] == "course") {
      EXPECT_TRUE(j.contains("scene") && j.contains("qualifying") && j.contains("number")) << line;
    } else if (j["event"] == "arrival") {
      EXPECT_TRUE(j.contains("place") && j.contains("name") && j.contains("bot")) << line;
    } else if (j["event"] == "result") {
      EXPECT_EQ(j.contains("place"), j["outcome"] == "qualified") << line;
    } else if (j["event"] == "profile") {
      EXPECT_EQ(j["NamePlayer"], "Ana");
      EXPECT_TRUE(j.contains("Score") && j.contains("ScorePartidaGanada")) << line;
    }
  }
  EXPECT_GE(kinds["course"], 1);
  EXPECT_EQ(kinds["course"], kinds["result"]);
  EXPECT_EQ(kinds["profile"], 1);
}

}  // namespace
}  // namespace pr
