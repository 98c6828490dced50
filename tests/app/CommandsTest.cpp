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
#include "support/TempDir.h"

namespace pr {
namespace {

namespace fs = std::filesystem;

// Calls the command functions in-process, with options set by hand and string streams in place of
// the terminal, and checks the return code, the text and the files left behind. The fixture points
// the options at the content folder and at a profile in a temporary folder. The content comes from
// PR_CONTENT_DIR, or from `content` under the working directory when that is unset or empty. Tests
// that need broken content copy that folder, damage the copy and point the options there, so the
// original stays as it is.
std::string ContentDir() {
  const char* d = std::getenv("PR_CONTENT_DIR");
  return d && *d ? d : "content";
}

// `opt` is shared by all runs within a test, so a change to it carries over to the next call.
// `out` and `err` keep collecting too, which is why a second run usually gets streams of its own.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = test::FreshTestDir("pr_cmd");
    opt.contentDir = ContentDir();
    opt.profilePath = (tmp / "profile.db").string();
    // A fixed seed, so that the runs do not depend on a seed picked at run time.
    opt.seed = 2;
  }
  void TearDown() override { fs::remove_all(tmp); }
  // Makes missing parent folders and replaces a file that exists. The stream is a temporary and
  // closes at the end of the statement, so the text is on disk before a command reads it.
  void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  fs::path tmp;
  AppOptions opt;
  std::ostringstream out, err;
};

// The unbroken content has to pass first; otherwise the faults found later could come from the
// content itself.
TEST_F(Commands, CheckPassesOnShippedContentAndNamesEveryFault) {
  EXPECT_EQ(RunCheck(opt, out, err), 0) << err.str();
  const fs::path broken = tmp / "content";
  fs::copy(ContentDir(), broken, fs::copy_options::recursive);
  // Two separate faults in one file, a wrong value type and an unknown component type. Both must
  // be reported in the same run, so the check may not stop at the first.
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

  // The same faults as one JSON object.
  opt.json = true;
  std::ostringstream out3, err3;
  EXPECT_EQ(RunCheck(opt, out3, err3), 1);
  const nlohmann::json j = nlohmann::json::parse(out3.str());
  EXPECT_EQ(j["content"], broken.string());
  // The count must agree with the list; it is at least 2 here, one for each object of Broken.json.
  EXPECT_EQ(j["count"], j["faults"].size());
  EXPECT_GE(j["count"].get<int>(), 2);
  // With `json` set the faults are part of the object on `out`, and `err` stays empty.
  EXPECT_EQ(err3.str(), "");
}

// The folder exists but has no `scenes` in it. That counts as a fault, so a mistyped content path
// cannot pass as content without mistakes.
TEST_F(Commands, CheckOfAFolderWithoutScenesIsAFault) {
  const fs::path empty = tmp / "empty";
  fs::create_directories(empty);
  opt.contentDir = empty.string();
  EXPECT_EQ(RunCheck(opt, out, err), 1);
  EXPECT_NE(err.str().find(empty.string() + ": no scenes in " + (empty / "scenes").string()), std::string::npos)
      << err.str();
  EXPECT_EQ(out.str(), "");
}

TEST_F(Commands, ScriptDrivesTheHomeSceneAndNamesAFailingStep) {
  const fs::path script = tmp / "s.json";
  // The last step is meant to fail. The steps before it must still have run and printed, which
  // shows that output is kept up to the point of failure.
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
  // Steps are counted from 1, so the press, sixth in the list, is step 6.
  EXPECT_NE(err.str().find("step 6 (press): no active object at 'Canvas/Nowhere'"), std::string::npos) << err.str();

  // A scene that does not load says why, from the log.
  Write(script, R"([{"load": "Nowhere"}])");
  std::ostringstream out2, err2;
  EXPECT_EQ(RunScriptFile(opt, script.string(), out2, err2), 1);
  EXPECT_NE(err2.str().find("step 1 (load): cannot load scene 'Nowhere' (the log's last error: "), std::string::npos)
      << err2.str();
  // The first and the last place of the name must differ, so it occurs at least twice: once in the
  // step's message and again in the quoted log error.
  EXPECT_NE(err2.str().find("Nowhere"), err2.str().rfind("Nowhere")) << err2.str();
}

TEST_F(Commands, BadInputIsAClearErrorAndWritesNothing) {
  // A profile file that is not a database: refused, left as it was.
  const fs::path notes = tmp / "notes.txt";
  Write(notes, "my notes\n");
  opt.profilePath = notes.string();
  // Play answers 2 when it refuses its input, while the check command answers 1 for the faults it
  // finds.
  EXPECT_EQ(RunPlay(opt, out, err), 2);
  EXPECT_NE(err.str().find(notes.string()), std::string::npos) << err.str();
  std::ifstream in(notes);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "my notes\n");
  // Broken content: refused before the profile is touched.
  const fs::path broken = tmp / "content";
  fs::copy(ContentDir(), broken, fs::copy_options::recursive);
  // The JSON breaks off inside the array, so the scene cannot be parsed and the message has to
  // give a line.
  Write(broken / "scenes" / "InicioPedestal2.json", "{ \"objects\": [ ");
  opt.contentDir = broken.string();
  opt.profilePath = (tmp / "fresh.db").string();
  std::ostringstream err2;
  EXPECT_EQ(RunPlay(opt, out, err2), 2);
  EXPECT_NE(err2.str().find("scenes/InicioPedestal2.json: line"), std::string::npos) << err2.str();
  // The profile path was new, so a file there would mean that the profile was opened before the
  // content was checked.
  EXPECT_FALSE(fs::exists(tmp / "fresh.db"));
}

TEST_F(Commands, CheckRefusesContentThatPlayCouldNotSurvive) {
  // Builds 300 children, b0 to b299, each with a Rigidbody. The limit is 256, which b0 to b255 use
  // up, so b256 is the first one over it and the one the fault names.
  std::string heavy = R"({"objects": [{"id": "crate", "children": [)";
  for (int i = 0; i < 300; ++i)
    heavy += std::string(i ? "," : "") + R"({"id": "b)" + std::to_string(i) +
             R"(", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody"}]})";
  heavy += "]}]}";
  const struct {
    const char* what;
    std::string file;     // written (or edited) in a copy of the shipped content
    std::string from, to;  // an edit of the shipped file; `from` empty: `to` is the whole file
    std::string says;
    std::string notSays;  // a fault line that must not appear
  } cases[] = {
      {"a far position", "scenes/Far.json", "", R"({"objects": [{"id": "o", "position": [3e38, 0, 0]}]})",
       "scenes/Far.json: object 'o': position: 3e+38 is outside the world's bounds", ""},
      {"a huge box on a rail", "scenes/Rail.json", "",
       R"({"objects": [{"id": "rail", "components": [{"type": "BoxCollider", "size": [1e5, 1, 1]}]}]})",
       "scenes/Rail.json: object 'rail': BoxCollider.size: 1e+05 is outside the world's bounds", ""},
      {"a huge sphere", "scenes/Ball.json", "",
       R"({"objects": [{"id": "ball", "components": [{"type": "SphereCollider", "radius": 1.8e19}]}]})",
       "scenes/Ball.json: object 'ball': SphereCollider.radius: 1.8e+19 is outside the world's bounds", ""},
      {"a missing course", "scenes/InicioPedestal2.json", "\"CarreraBarriles\"", "\"CarreraNinguna\"",
       "SeleccionDeScena.seleccionScenaOffline: scene 'CarreraNinguna' does not exist", ""},
      {"a control that loads a missing scene", "scenes/Menu.json", "",
       R"({"objects": [{"id": "loader", "components": [{"type": "SceneButton"}]},
          {"id": "go", "components": [{"type": "Button", "onClick": [
            {"ref": "loader", "component": "SceneButton", "method": "Load", "arg": "Nowhere"}]}]}]})",
       "scenes/Menu.json: object 'go': Button.onClick: scene 'Nowhere' does not exist", ""},
      {"300 rigid bodies on a template", "templates/Heavy.json", "", heavy,
       "templates/Heavy.json: object 'b256': more than 256 rigid bodies", ""},
      {"a bad value in a placed template", "templates/CoinSlot.json", "\"radius\": 0.6", "\"radius\": \"big\"",
       "templates/CoinSlot.json: object 'coin' (in instance 'coinslot", "scenes/CarreraBaldosas.json: object 'coinslot"},
      {"a bad item file", "items/Robot.json", "\"itemPrice\": 150", "\"itemPrice\": \"x\"",
       "items/Robot.json: item 'Robot': itemPrice: ", "scenes/Shop.json: object 'shop'"},
      {"a number past JSON", "scenes/Big.json", "", "{\"objects\": [\n {\"id\": \"o\", \"scale\": [1e999, 1, 1]}]}",
       "scenes/Big.json: line 2, column 24: the number 1e999 is too large to be a number", "json.exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path copy = tmp / "content";
    // Every row starts from a new copy; otherwise the damage of the row before would still be
    // there and add its own faults.
    fs::remove_all(copy);
    fs::copy(ContentDir(), copy, fs::copy_options::recursive);
    std::string text = c.to;
    if (!c.from.empty()) {
      std::ifstream in(copy / c.file);
      text.assign(std::istreambuf_iterator<char>(in), {});
      const auto at = text.find(c.from);
      // Stops if the text to replace is gone from the content file, since the row would otherwise
      // check an undamaged copy.
      ASSERT_NE(at, std::string::npos) << c.from;
      text.replace(at, c.from.size(), c.to);
    }
    Write(copy / c.file, text);
    opt.contentDir = copy.string();
    std::ostringstream o, e;
    EXPECT_EQ(RunCheck(opt, o, e), 1);
    EXPECT_NE(e.str().find(c.says), std::string::npos) << e.str();
    if (!c.notSays.empty()) {
      // Looks only at line starts: the very beginning of the output or just after a line break. A
      // fault in a shared template or item must be reported under its own file and not again under
      // a scene that uses it.
      EXPECT_TRUE(e.str().rfind(c.notSays, 0) != 0 && e.str().find("\n" + c.notSays) == std::string::npos)
          << "no fault line starts with " << c.notSays << "\n" << e.str();
    }
  }
}

TEST_F(Commands, AProfileLockedByAnotherProcessIsSaidAtExitNotAnAbort) {
  {  // a profile made by an earlier run
    std::string error;
    // The device lives only in this block, so it is destroyed, and its hold on the profile with
    // it, before the second connection asks for the lock.
    std::unique_ptr<Device> d = MakeDevice(opt, error);
    ASSERT_TRUE(d);
    d->engine->prefs().SetString("NamePlayer", "Old");
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(opt.profilePath.c_str(), &other), SQLITE_OK);
  // A separate connection plays the other process. It holds its exclusive transaction through the
  // whole script run, so the script cannot save the name.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const fs::path script = tmp / "s.json";
  Write(script, R"([{"load": "InicioPedestal2"}, {"type": "Canvas/NameEntry/Input", "text": "Leo"},
                    {"print": "Canvas/Profile/Name"}])");
  // The failed save turns the result into 1 although every step of the script worked.
  EXPECT_EQ(RunScriptFile(opt, script.string(), out, err), 1);
  EXPECT_NE(out.str().find("Canvas/Profile/Name: Leo"), std::string::npos) << "the game went on: " << out.str();
  EXPECT_NE(err.str().find("partyrace script: profile '" + opt.profilePath + "': could not save NamePlayer = \"Leo\""),
            std::string::npos)
      << err.str();
  // Ends the transaction and frees the lock, so that the profile can be opened again below.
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
  // Events may share a time but may not go back, so each is compared with the one before.
  double lastT = 0;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line);
    // Parsing fails the test if a line is not a complete JSON value, and `at` does so if the
    // `event` key is missing.
    kinds[j.at("event").get<std::string>()]++;
    EXPECT_GE(j.at("t").get<double>(), lastT) << line;
    lastT = j.at("t").get<double>();
    if (j["event"] == "course") {
      EXPECT_TRUE(j.contains("scene") && j.contains("qualifying") && j.contains("number")) << line;
    } else if (j["event"] == "arrival") {
      EXPECT_TRUE(j.contains("place") && j.contains("name") && j.contains("bot")) << line;
    } else if (j["event"] == "result") {
      // The two sides must agree: a qualified result has a place, and any other outcome must not
      // have one.
      EXPECT_EQ(j.contains("place"), j["outcome"] == "qualified") << line;
    } else if (j["event"] == "profile") {
      EXPECT_EQ(j["NamePlayer"], "Ana");
      EXPECT_TRUE(j.contains("Score") && j.contains("ScorePartidaGanada")) << line;
    }
  }
  // Without this, the comparison below would also hold for a run with no courses, as 0 equals 0.
  EXPECT_GE(kinds["course"], 1);
  EXPECT_EQ(kinds["course"], kinds["result"]);
  EXPECT_EQ(kinds["profile"], 1);
}

}  // namespace
}  // namespace pr
