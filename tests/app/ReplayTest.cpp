// Records of `play --record` played back with `replay`, and the SVG trace of `play --trace`.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Commands.h"
#include "app/record/Trace.h"
#include "platform/character/CharacterFixture.h"
#include "platform/store/Prefs.h"

namespace pr {
namespace {

namespace fs = std::filesystem;

std::string ContentDir() {
  const char* d = std::getenv("PR_CONTENT_DIR");
  // A variable set to an empty string counts as unset. The fallback is a relative path, so it
  // depends on the directory the test is started from.
  return d && *d ? d : "content";
}

// Reads in binary so that comparisons see the exact bytes. A file that cannot be opened comes back
// as an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // profile and record.
    tmp = fs::temp_directory_path() /
          ("pr_replay_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    opt.contentDir = ContentDir();
    opt.profilePath = (tmp / "profile.db").string();
    opt.seed = 5;
    opt.json = true;
    record = (tmp / "match.replay").string();
  }
  void TearDown() override { fs::remove_all(tmp); }
  // Records a match into `record`; its JSON events.
  std::string Record() {
    // A copy, so that recordPath does not stay in opt and reach a later PlayBack.
    AppOptions o = opt;
    o.recordPath = record;
    std::ostringstream out, err;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(RunPlay(o, out, err), 0) << err.str();
    return out.str();
  }
  // Replays with the fixture's options and returns the exit code. Both strings are overwritten on
  // each call, so a caller can reuse them between cases; an empty content keeps the fixture's
  // directory.
  int PlayBack(const std::string& file, std::string& out, std::string& err, const std::string& content = {}) {
    AppOptions o = opt;
    if (!content.empty()) o.contentDir = content;
    std::ostringstream os, es;
    const int code = RunReplay(o, file, os, es);
    out = os.str();
    err = es.str();
    return code;
  }
  fs::path tmp;
  AppOptions opt;
  std::string record;
};

TEST_F(Replay, ARecordedMatchReplaysItsJsonEventsByteForByteAndLeavesTheProfileAlone) {
  // A profile that has played before: the record starts from it, not from a fresh one.
  {
    // The inner block ends the life of prefs before Record() runs a match on the same profile
    // file.
    auto prefs = Prefs::Open(opt.profilePath);
    prefs->SetInt("Score", 7);
    prefs->SetInt("ScorePartidaGanada", 250);
    prefs->SetString("NamePlayer", "Old name");
  }
  opt.name = "Ana";
  const std::string played = Record();
  ASSERT_NE(played.find("\"event\":\"profile\""), std::string::npos) << played;
  // Taken after the match and before the replay, since the match itself may write to the profile;
  // only a change made by the replay would show.
  const std::string profileAfter = Slurp(opt.profilePath);
  std::string out, err;
  ASSERT_EQ(PlayBack(record, out, err), 0) << err;
  EXPECT_EQ(out, played);
  EXPECT_EQ(Slurp(opt.profilePath), profileAfter) << "a replay must not award anything to the real profile";
}

TEST_F(Replay, TheReplayFollowsTheRecordedInputNotTheAutopilot) {
  Record();
  // Without its stick moves the player stands still at the start: the match cannot go as
  // recorded, and the replay says where it parted.
  std::istringstream in(Slurp(record));
  std::ofstream still(tmp / "still.replay");
  // Drops just the lines with a stick move. The header and the end line stay, so the record is
  // still readable and the replay gets as far as running the match.
  for (std::string line; std::getline(in, line);)
    if (line.find("\"stick\"") == std::string::npos) still << line << "\n";
  // Flushes the file before PlayBack opens it by its path.
  still.close();
  std::string out, err;
  // Code 1 is a replay that ran and parted from its record; records refused up front give 2 in the
  // next test.
  EXPECT_EQ(PlayBack((tmp / "still.replay").string(), out, err), 1) << out;
  EXPECT_NE(err.find("the match went otherwise than recorded"), std::string::npos) << err;
}

TEST_F(Replay, UnusableRecordsAndOtherContentAreRefusedClearly) {
  Record();
  const std::string good = Slurp(record);
  // Other content: one file changed.
  const fs::path other = tmp / "content";
  fs::copy(ContentDir(), other, fs::copy_options::recursive);
  {
    // The temporary stream closes at the end of the statement, so the newline is on disk before
    // the replay. It leaves the JSON's meaning unchanged, so even a change of bytes alone must be
    // noticed.
    std::ofstream(other / "items" / "Chef.json", std::ios::app) << "\n";
  }
  std::string out, err;
  EXPECT_EQ(PlayBack(record, out, err, other.string()), 2);
  EXPECT_NE(err.find("was recorded with other content"), std::string::npos) << err;
  EXPECT_TRUE(out.empty()) << out;

  struct Case {
    std::string text;
    std::string message;
  };
  const std::string header = good.substr(0, good.find('\n') + 1);
  const std::vector<Case> cases = {
      {"", "the file is empty"},
      {"hello\n", "line 1: not a JSON object"},
      {"{\"seed\": 1}\n", "line 1: not a partyrace record"},
      {good.substr(0, good.rfind("{\"end\"")), "the record is incomplete"},
      {header + "{\"f\": 3, \"stick\": [\"a\", 1]}\n{\"end\": 9}\n", "line 2: \"stick\" is not two numbers"},
      {header + "{\"f\": 9, \"press\": [\"A\"]}\n{\"f\": 3, \"press\": [\"A\"]}\n", "line 3: frame 3 comes after frame 9"},
      {header + "{\"f\": 3, \"jump\": true}\n{\"end\": 9}\n", "line 2: an act that is none of"},
  };
  for (const Case& c : cases) {
    const fs::path f = tmp / "bad.replay";
    // Truncation matters because the cases share one file: a short text must not keep the tail of
    // a longer one.
    std::ofstream(f, std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(PlayBack(f.string(), out, err), 2) << c.message;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  EXPECT_EQ(PlayBack((tmp / "missing.replay").string(), out, err), 2);
  EXPECT_NE(err.find("cannot open the record file"), std::string::npos) << err;
}

TEST_F(Replay, TheTraceIsDrawnAsSvgOrPngByItsName) {
  AppOptions o = opt;
  o.tracePath = (tmp / "trace.svg").string();
  std::ostringstream out, err;
  ASSERT_EQ(RunPlay(o, out, err), 0) << err.str();
  const std::string svg = Slurp(o.tracePath);
  // With a start position of 0, rfind can match only at the very beginning, so this is a "starts
  // with" check.
  ASSERT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  EXPECT_NE(svg.find("<path"), std::string::npos) << "no shapes drawn";
  // The same match to a PNG: a picture as wide as the SVG's panels.
  fs::remove(opt.profilePath);
  // With the profile removed, this match starts from the same state and seed as the first one.
  o.tracePath = (tmp / "trace.png").string();
  std::ostringstream out1, err1;
  ASSERT_EQ(RunPlay(o, out1, err1), 0) << err1.str();
  const std::string png = Slurp(o.tracePath);
  // A PNG has 8 signature bytes, then the IHDR chunk's length and type, 4 bytes each; width is at
  // 16 and height at 20, so 24 bytes cover both.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // PNG integers are big-endian: 00 00 05 00 reads as 5 << 8 = 1280. The cast to unsigned char
  // comes first because a plain char may be signed, and a byte of 0x80 or more would then spread
  // its sign over the higher bits.
  auto be32 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
  };
  // Skips the 7 characters of width=" and lets stoul stop at the first character that is not a
  // digit.
  const std::size_t w = svg.find("width=\""), width = std::stoul(svg.substr(w + 7));
  EXPECT_NEAR(be32(16), width, 1.0) << "the PNG's width";
  EXPECT_GT(be32(20), 400u) << "the PNG's height";
  // An unwritable trace is an error, not a silent success.
  o.tracePath = (tmp / "no" / "such" / "dir" / "trace.svg").string();
  std::ostringstream out2, err2;
  EXPECT_EQ(RunPlay(o, out2, err2), 1);
  EXPECT_NE(err2.str().find("trace file"), std::string::npos) << err2.str();
}

TEST(CourseTrace, MarksAFallWhereTheCharacterLeftTheFloorAndBreaksThePathAtTheRespawn) {
  Engine e(test::TestConfig());
  // Ten units wide and centred on x = 0, so the floor ends at x = 5.
  test::Block(e, "floor", Vec3(0, 0, 0), 0.0f, Vec3(10, 1, 10));
  SceneObject& finish = test::MakeObject(e, "finish", Vec3(0, 1, 4), nullptr, "winner");
  finish.AddComponent<BoxCollider>().isTrigger = true;
  auto rig = test::MakeRig(e, Vec3(0, 0.01f, 0));
  CourseTrace trace;
  // Samples after each tick, so the trace sees the frames between the floor and the drop.
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      e.Tick();
      trace.Sample(e);
    }
  };
  run(30);
  rig.loco->SetInput(Vec3(1, 0, 0));  // off the edge at x = 5
  run(240);
  ASSERT_LT(rig.root->transform().position().y, -3.0f);
  // The stick is released before the move, or the character would walk towards the edge again.
  rig.loco->SetInput(Vec3(0));
  rig.loco->SetPosition(Vec3(0, 0.01f, -2));  // respawned
  run(30);
  ASSERT_EQ(trace.courses().size(), 1u);
  const auto& runners = trace.courses()[0].runners;
  ASSERT_EQ(runners.size(), 1u);
  ASSERT_EQ(runners[0].falls.size(), 1u);
  // The fall is marked near the edge, between x = 4.2 and 5.8, and not where the character had
  // drifted to by the time it was far below.
  EXPECT_NEAR(runners[0].falls[0].x, 5.0f, 0.8f);
  // One stroke up to the fall and one from the respawn, with no line joining them.
  EXPECT_EQ(runners[0].strokes.size(), 2u);
  EXPECT_TRUE(runners[0].player);
}

}  // namespace
}  // namespace pr
