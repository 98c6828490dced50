/*
 * Drives Prefs, a key-value store, against real SQLite files in a test directory. Many tests write
 * through one store, let it close, and judge by what a later Open reads, so it is the file that is
 * checked and not memory. Others keep two stores open together, hold a lock from a raw sqlite3
 * handle, or kill a forked child to see what survives. The refusal tests build a foreign file,
 * take its bytes, expect PrefsError from Open and compare the bytes again. The inner scope blocks
 * matter: their closing brace destroys a store before the next step looks at the file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/store/Prefs.h"
#include "support/TempDir.h"

namespace pr {
namespace {

namespace fs = std::filesystem;

class PrefsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::FreshTestDir("prefs_test");
    // Only a name at this point: nothing is created there until a test opens it.
    path = (dir / "profile.db").string();
  }
  // Runs after the test body has returned, also after a failed ASSERT, so stores declared in the
  // body are closed before their files are removed.
  void TearDown() override { fs::remove_all(dir); }
  // Reads in binary mode so that comparisons see every byte as stored. A file that cannot be
  // opened reads as an empty string, the same as an empty file.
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
    // The quotes, semicolon and comment marker would end or alter an SQL statement pasted together
    // from text; the value must come back exactly as given.
    p->SetString("NamePlayer", "Ana, the 'quick'; DROP TABLE prefs; --");
    p->SetInt("vs3", 1);
    p->SetInt("vs3", 0);  // overwrite
  }
  auto p = Prefs::Open(path);
  EXPECT_EQ(p->GetInt("Score"), 12);
  EXPECT_EQ(p->GetString("NamePlayer"), "Ana, the 'quick'; DROP TABLE prefs; --");
  // A stored 0 equals the default, so HasKey is what tells this key from an absent one.
  EXPECT_TRUE(p->HasKey("vs3"));
  EXPECT_EQ(p->GetInt("vs3"), 0);
  // A key holds one kind: an integer does not read as a text and vice versa.
  EXPECT_EQ(p->GetString("Score", "none"), "none");
  // The fallback is -1 because 0 could also come from converting the text to a number.
  EXPECT_EQ(p->GetInt("NamePlayer", -1), -1);
  p->DeleteKey("Score");
  EXPECT_EQ(p->GetInt("Score"), 0);
  p->DeleteAll();
  EXPECT_FALSE(p->HasKey("NamePlayer"));
}

TEST_F(PrefsFile, AGameThatDiesAfterAWriteHasSavedIt) {
  { Prefs::Open(path)->SetInt("Score", 3); }  // an existing profile
  // The temporary store above is already closed here. A SQLite connection must not be carried
  // across a fork, so the child opens its own.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto p = Prefs::Open(path);
    p->AddInt("Score", 4);
    p->SetString("NamePlayer", "Ana");
    raise(SIGKILL);  // no destructor, no close, no checkpoint
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Shows that the child died by the signal and did not leave by a normal exit, which could have
  // run cleanup code.
  ASSERT_TRUE(WIFSIGNALED(status));
  auto p = Prefs::Open(path);
  // 3 from the first store plus the child's 4.
  EXPECT_EQ(p->GetInt("Score"), 7);
  EXPECT_EQ(p->GetString("NamePlayer"), "Ana");
}

// After the close the .db file alone holds every write: a copy of it is the whole profile,
// and a copy put back beside the profile's log files reads as it was copied.
TEST_F(PrefsFile, AClosedProfileIsWhollyInItsDbFile) {
  {
    auto p = Prefs::Open(path);
    p->SetInt("Score", 5);
    p->SetString("NamePlayer", "Ana");
  }
  const std::string copy = (dir / "copy.db").string();
  // Takes the .db file without any log beside it, so a write still held in a log at close would be
  // absent from the copy.
  fs::copy_file(path, copy);
  {
    // Makes the profile differ from the copy in both keys, so the reads below can tell which state
    // they got.
    auto p = Prefs::Open(path);
    p->SetInt("Score", 9);
    p->DeleteKey("NamePlayer");
  }
  EXPECT_EQ(Prefs::Open(copy)->GetString("NamePlayer"), "Ana");
  // Replaces only the .db file. Whatever the second session left beside it must not be replayed
  // over the restored bytes: Score has to read 5, not 9.
  fs::copy_file(copy, path, fs::copy_options::overwrite_existing);
  auto p = Prefs::Open(path);
  EXPECT_EQ(p->GetInt("Score"), 5);
  EXPECT_EQ(p->GetString("NamePlayer"), "Ana");
}

TEST_F(PrefsFile, WritesAreVisibleToAnotherConnectionAtOnce) {
  auto a = Prefs::Open(path);
  auto b = Prefs::Open(path);
  a->SetInt("ScorePartidaGanada", 90);
  // b was opened before the write, so it has to read the database at the call and not a snapshot
  // taken at Open.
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
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // Open looks at it.
    std::ofstream(p, std::ios::binary) << c.bytes;
    try {
      Prefs::Open(p);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const PrefsError& e) {
      EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
    }
    EXPECT_EQ(Slurp(p), c.bytes) << c.name;
    // A log beside the file would mean that Open had begun to work on it as a database before
    // refusing it.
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
  // Closed before the bytes are taken, so the snapshot is complete and no other connection can
  // change the file during Open.
  sqlite3_close(db);
  const std::string before = Slurp(p);
  EXPECT_THROW(Prefs::Open(p), PrefsError);
  EXPECT_EQ(Slurp(p), before);
}

// Another program's database in WAL mode with commits still in its log: refusing it does
// not copy that log into its file, and both are left as they were.
TEST_F(PrefsFile, SomeoneElsesLoggedDatabaseIsRefusedWithItsLogUntouched) {
  const std::string p = (dir / "logged.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES('a');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // By default the last connection to close a WAL database copies the log into the main file and
  // deletes it. This switches that off, so the log is still there for Open to meet.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(db);
  const std::string file = Slurp(p), log = Slurp(p + "-wal");
  // Slurp gives an empty string for an absent file too, so without this check the comparison of
  // the logs could pass with no log at all.
  ASSERT_FALSE(log.empty());
  EXPECT_THROW(Prefs::Open(p), PrefsError);
  EXPECT_EQ(Slurp(p), file);
  EXPECT_EQ(Slurp(p + "-wal"), log);
}

// A new profile is made aside and takes its name whole; an empty file already at the
// name is used where it is.
TEST_F(PrefsFile, ANewProfileIsWholeUnderItsNameAndLeavesNothingAside) {
  for (const bool emptyFileThere : {false, true}) {
    SCOPED_TRACE(emptyFileThere ? "an empty file there" : "nothing there");
    // Clears the first round's profile, which the second round would otherwise open in place of
    // the empty file.
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (emptyFileThere) std::ofstream(path).flush();
    {
      auto p = Prefs::Open(path);
      EXPECT_EQ(p->GetInt("Score"), 0);
      p->SetInt("Score", 7);
      sqlite3* other = nullptr;
      ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
      sqlite3_stmt* s = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(other, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
      sqlite3_finalize(s);
      sqlite3_close(other);
    }
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
    EXPECT_EQ(Prefs::Open(path)->GetInt("Score"), 7);
  }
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

namespace pr {
namespace {

// Another process's hold on the file: a second connection inside an exclusive transaction.
struct Lock {
  sqlite3* db = nullptr;
  // Needs a database already in WAL mode for the tests below: there an exclusive transaction shuts
  // out other writers but lets readers through, so the store can still read its saved values. The
  // checks are EXPECT because a fatal ASSERT cannot be used in a constructor.
  explicit Lock(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // Clearing db makes a second call do nothing, so a test may release early and still let the
  // destructor run.
  void Release() {
    if (!db) return;
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    db = nullptr;
  }
  ~Lock() { Release(); }
};

TEST_F(PrefsFile, AWriteThatMeetsALockWaitsIsSeenAndIsSavedLater) {
  Prefs::Options quick;
  // Each blocked write gives up after 20 ms, which keeps the test short.
  quick.busyTimeoutMs = 20;
  {
    auto p = Prefs::Open(path, quick);
    std::vector<std::string> told;
    p->SetErrorSink([&](const std::string& t) { told.push_back(t); });
    p->SetInt("ScorePartidaGanada", 100);
    Lock lock(path);
    EXPECT_FALSE(p->SetString("NamePlayer", "Ana"));
    // The saved 100 plus the waiting 80: the read combines the file with what has not been written
    // yet.
    EXPECT_EQ(p->AddInt("ScorePartidaGanada", 80), 180) << "a waiting write reads back";
    EXPECT_EQ(p->GetString("NamePlayer"), "Ana");
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told.back().find(path), std::string::npos) << told.back();
    std::string problem;
    EXPECT_FALSE(p->Flush(problem));
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    // The waiting add is listed as its difference, +80, not as the total 180.
    EXPECT_NE(problem.find("NamePlayer = \"Ana\", ScorePartidaGanada +80"), std::string::npos) << problem;
    lock.Release();
    EXPECT_TRUE(p->SetInt("vs2", 1)) << "the next write takes the waiting ones with it";
    EXPECT_FALSE(p->HasUnsaved());
    // Locked again until the end: the last try is made when the store closes.
    Lock again(path);
    p->AddInt("Score", 3);
    EXPECT_TRUE(p->HasUnsaved());
    // No call on the store follows the release, so a Score of 3 after reopening shows that the
    // close itself saved it.
    again.Release();
  }
  auto p = Prefs::Open(path);
  EXPECT_EQ(p->GetInt("ScorePartidaGanada"), 180);
  EXPECT_EQ(p->GetString("NamePlayer"), "Ana");
  EXPECT_EQ(p->GetInt("vs2"), 1);
  EXPECT_EQ(p->GetInt("Score"), 3);
}

TEST_F(PrefsFile, TwoConnectionsAddingToOneTotalLoseNothing) {
  auto a = Prefs::Open(path);
  auto b = Prefs::Open(path);
  a->SetInt("ScorePartidaGanada", 10);
  // Both read the total first, as two running games do, then award.
  EXPECT_EQ(a->GetInt("ScorePartidaGanada"), 10);
  EXPECT_EQ(b->GetInt("ScorePartidaGanada"), 10);
  // If an add wrote back a total worked out from an earlier read, the two stores would overwrite
  // each other's awards. The adds alternate, so each one meets a total the other has just changed.
  for (int i = 0; i < 50; ++i) {
    a->AddInt("ScorePartidaGanada", 100);
    b->AddInt("ScorePartidaGanada", 1);
  }
  EXPECT_EQ(a->GetInt("ScorePartidaGanada"), 10 + 5000 + 50);
  EXPECT_EQ(b->AddInt("Fresh", -4), -4) << "a missing total counts from 0";
}

TEST_F(PrefsFile, AProfileOfAnotherShapeIsRefusedWithoutBeingTouched) {
  // Each shape fails for a different reason, and `says` is the part of the message that names it.
  // The view has the right column names, key and value, so matching names alone must not be
  // enough.
  const struct {
    const char* name;
    const char* sql;
    const char* says;
  } cases[] = {
      {"columns", "CREATE TABLE prefs(k TEXT, v INTEGER); INSERT INTO prefs VALUES('a', 1);", "columns k, v"},
      {"no-key", "CREATE TABLE prefs(key TEXT, value);", "not key as primary key"},
      {"view", "CREATE TABLE t(x); CREATE VIEW prefs AS SELECT x AS key, x AS value FROM t;", "is a view"},
      {"other", "CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES('keep me');", "no 'prefs' table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = (dir / (std::string(c.name) + ".db")).string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string before = Slurp(p);
    try {
      Prefs::Open(p);
      ADD_FAILURE() << "opened";
    } catch (const PrefsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
    }
    EXPECT_EQ(Slurp(p), before);
    // Opening a database in WAL mode creates these two files, so their absence shows that the
    // refusal left nothing beside the file.
    EXPECT_FALSE(fs::exists(p + "-wal"));
    EXPECT_FALSE(fs::exists(p + "-shm"));
  }
  // Our own shape, made by an earlier run, still opens.
  { Prefs::Open(path)->SetInt("Score", 4); }
  EXPECT_EQ(Prefs::Open(path)->GetInt("Score"), 4);
}

}  // namespace
}  // namespace pr
