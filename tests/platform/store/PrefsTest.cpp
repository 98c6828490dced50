#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/store/Prefs.h"

namespace pr {
namespace {

namespace fs = std::filesystem;

class PrefsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("prefs_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "profile.db").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir;
  std::string path;
};

TEST_F(PrefsFile, DefaultsAndValuesSurviveReopening) {
  {
    auto p = Prefs::Open(path);
    EXPECT_EQ(p->GetInt("Score"), 0);
    EXPECT_EQ(p->GetString("NamePlayer"), "");
    EXPECT_FALSE(p->HasKey("Score"));
    p->SetInt("Score", 12);
    p->SetString("NamePlayer", "Ana, the 'quick'; DROP TABLE prefs; --");
    p->SetInt("vs3", 1);
    p->SetInt("vs3", 0);  // overwrite
  }
  auto p = Prefs::Open(path);
  EXPECT_EQ(p->GetInt("Score"), 12);
  EXPECT_EQ(p->GetString("NamePlayer"), "Ana, the 'quick'; DROP TABLE prefs; --");
  EXPECT_TRUE(p->HasKey("vs3"));
  EXPECT_EQ(p->GetInt("vs3"), 0);
  // A key holds one kind: an integer does not read as a text and vice versa.
  EXPECT_EQ(p->GetString("Score", "none"), "none");
  EXPECT_EQ(p->GetInt("NamePlayer", -1), -1);
  p->DeleteKey("Score");
  EXPECT_EQ(p->GetInt("Score"), 0);
  p->DeleteAll();
  EXPECT_FALSE(p->HasKey("NamePlayer"));
}

TEST_F(PrefsFile, WritesAreVisibleToAnotherConnectionAtOnce) {
  auto a = Prefs::Open(path);
  auto b = Prefs::Open(path);
  a->SetInt("ScorePartidaGanada", 90);
  EXPECT_EQ(b->GetInt("ScorePartidaGanada"), 90);
}

TEST_F(PrefsFile, AFileThatIsNotAProfileIsRefusedAndLeftUntouched) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text", "this is not a database, just some notes\n"},
      {"garbage", std::string(4096, '\x7f')},
  };
  for (const auto& c : cases) {
    const std::string p = (dir / c.name).string();
    std::ofstream(p, std::ios::binary) << c.bytes;
    try {
      Prefs::Open(p);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const PrefsError& e) {
      EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
    }
    EXPECT_EQ(Slurp(p), c.bytes) << c.name;
    EXPECT_FALSE(fs::exists(p + "-wal")) << c.name;
  }
}

TEST_F(PrefsFile, SomeoneElsesDatabaseIsRefusedAndLeftUntouched) {
  const std::string p = (dir / "other.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES('keep me');", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::string before = Slurp(p);
  EXPECT_THROW(Prefs::Open(p), PrefsError);
  EXPECT_EQ(Slurp(p), before);
}

TEST_F(PrefsFile, AMissingDirectoryIsAClearError) {
  try {
    Prefs::Open((dir / "no" / "such" / "dir" / "p.db").string());
    FAIL() << "opened";
  } catch (const PrefsError& e) {
    EXPECT_NE(std::string(e.what()).find("p.db"), std::string::npos);
  }
}

}  // namespace
}  // namespace pr
