#include "platform/store/Prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <set>
#include <system_error>

namespace pr {

namespace {

namespace fs = std::filesystem;

class Statement {
 public:
  Statement(sqlite3_stmt* s) : s_(s) {}
  ~Statement() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_;
};

void BindText(sqlite3_stmt* s, int i, std::string_view v) {
  sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw PrefsError("profile '" + path + "': " + why + "; left untouched");
}

[[noreturn]] void Fail(sqlite3* db, const std::string& path, const std::string& what) {
  std::string msg = "profile '" + path + "': " + what;
  if (db) {
    msg += ": ";
    msg += sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  throw PrefsError(msg);
}

// True when `path` is a file with something in it, which must be read as a profile of ours
// before anything is written; false for a new profile (no file, or an empty one). Refuses
// a folder or a file that cannot be written.
bool HoldsData(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return false;
  if (fs::is_directory(st)) Refuse(path, "is a directory, not a profile file");
  if (::access(path.c_str(), W_OK) != 0) Refuse(path, "is read-only, so nothing could be saved there");
  return !(fs::file_size(path, ec) == 0 && !ec);
}

// What keeps the database open on `db` from being a profile of ours ("" when nothing does),
// read from its schema without writing.
std::string SchemaProblem(sqlite3* db) {
  std::string problem;
  sqlite3_stmt* s = nullptr;
  int objects = 0;
  std::string prefsType;
  if (sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master", -1, &s, nullptr) != SQLITE_OK) {
    problem = std::string("not a usable profile database: ") + sqlite3_errmsg(db);
  } else {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      ++objects;
      const char* type = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
      if (name && std::string_view(name) == "prefs") prefsType = type ? type : "?";
    }
    if (rc != SQLITE_DONE) problem = std::string("not a usable profile database: ") + sqlite3_errmsg(db);
  }
  sqlite3_finalize(s);
  if (problem.empty() && objects > 0) {
    if (prefsType.empty()) {
      problem = "a database of something else (it has no 'prefs' table)";
    } else if (prefsType != "table") {
      problem = "a database of something else (its 'prefs' is a " + prefsType + ", not a table)";
    } else {
      // Ours is (key TEXT PRIMARY KEY, value): another shape would fail on the first write.
      std::set<std::string> columns;
      bool keyIsPrimary = false;
      std::string listed;
      if (sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
          const char* n = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
          const std::string col = n ? n : "";
          columns.insert(col);
          listed += (listed.empty() ? "" : ", ") + col;
          if (col == "key" && sqlite3_column_int(s, 5) == 1) keyIsPrimary = true;
        }
      }
      sqlite3_finalize(s);
      if (columns != std::set<std::string>{"key", "value"} || !keyIsPrimary)
        problem = "a database of something else (its 'prefs' table has the columns " + listed +
                  ", not key as primary key and value)";
    }
  }
  return problem;
}

// The schema read through a connection that cannot write: for a file beside a rollback
// journal, which a connection that can write would roll back on its first read.
void InspectReadOnly(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    Refuse(path, "cannot be read: " + why);
  }
  const std::string problem = SchemaProblem(db);
  sqlite3_close(db);
  if (!problem.empty()) Refuse(path, problem);
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;";

// A new profile made whole aside and put in place under `path` only if nothing is there:
// true when it is. Made without waiting on the disk but once, for the finished file before
// it takes the name (so the name never shows a torn file); the first commit's sync of the
// folder makes the name last. Made in place the usual way (four more syncs: switching a new
// file to WAL goes through a rollback journal) when anything here fails or another process
// made the file first.
bool CreateAside(const std::string& path) {
  const std::string aside = path + ".new-" + std::to_string(::getpid());
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(aside + suffix, ec);
  sqlite3* db = nullptr;
  bool made = sqlite3_open_v2(aside.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  if (made) {
    const std::string setup = std::string("PRAGMA synchronous=OFF; PRAGMA journal_mode=WAL;") + kCreateTable;
    made = sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // The close copies the log into the file and removes it.
  made = sqlite3_close(db) == SQLITE_OK && made && !fs::exists(aside + "-wal", ec);
  if (made) {
    const int fd = ::open(aside.c_str(), O_RDONLY | O_CLOEXEC);
    made = fd >= 0 && ::fdatasync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  // Whatever is at `path` (an empty file, another process's new profile) stays.
  made = made && ::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
  if (!made)
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(aside + suffix, ec);
  return made;
}

}  // namespace

std::unique_ptr<Prefs> Prefs::Open(const std::string& path) { return Open(path, Options{}); }

std::unique_ptr<Prefs> Prefs::Open(const std::string& path, const Options& options) {
  // An existing file is refused, left exactly as it was, unless its schema is ours: read on
  // the connection the profile then uses, before anything that writes (or switches the
  // journal mode) runs on it.
  const bool file = path != ":memory:" && !path.empty();
  bool inspect = file && HoldsData(path);
  if (file && !inspect && CreateAside(path)) inspect = true;  // ours, but read as any file is
  std::error_code ec;
  if (inspect && fs::exists(path + "-journal", ec)) {
    InspectReadOnly(path);
    inspect = false;
  }
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) Fail(db, path, "cannot open");
  if (sqlite3_db_readonly(db, "main") == 1) {
    sqlite3_close(db);
    Refuse(path, "is read-only, so nothing could be saved there");
  }
  sqlite3_busy_timeout(db, options.busyTimeoutMs);
  if (inspect) {
    const std::string problem = SchemaProblem(db);
    if (!problem.empty()) {
      // Another program's log is not copied into its file by our close.
      sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      sqlite3_close(db);
      Refuse(path, problem);
    }
  }
  sqlite3_stmt* probe = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr) != SQLITE_OK)
    Fail(db, path, "not a usable profile database");
  const int rc = sqlite3_step(probe);
  sqlite3_finalize(probe);
  if (rc != SQLITE_ROW) Fail(db, path, "not a usable profile database");
  char* err = nullptr;
  const char* setup =
      // WAL with NORMAL sync: every commit is in the log before the call returns, so a crash
      // of the game loses nothing and the file is never torn; only the OS going down (power
      // cut) may take back the last commits. FULL would wait on the disk at every write.
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;";
  if (sqlite3_exec(db, (std::string(setup) + kCreateTable).c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string what = std::string("cannot set up: ") + (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
    throw PrefsError("profile '" + path + "': " + what);
  }
  return std::unique_ptr<Prefs>(new Prefs(db, path));
}

Prefs::Prefs(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {
  get_ = Prepare("SELECT value FROM prefs WHERE key = ?1");
  put_ = Prepare("INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  add_ = Prepare(
      "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
      "CASE WHEN typeof(value) = 'integer' THEN value + excluded.value ELSE excluded.value END");
  del_ = Prepare("DELETE FROM prefs WHERE key = ?1");
}

Prefs::~Prefs() {
  if (!pending_.empty() && !flushRefused_) TryFlush();  // a refused Flush was the last try
  sqlite3_finalize(get_);
  sqlite3_finalize(put_);
  sqlite3_finalize(add_);
  sqlite3_finalize(del_);
  sqlite3_close(db_);
}

sqlite3_stmt* Prefs::Prepare(const char* sql) const {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
    const std::string why = sqlite3_errmsg(db_);
    sqlite3_finalize(get_);
    sqlite3_finalize(put_);
    sqlite3_finalize(add_);
    sqlite3_close(db_);
    throw PrefsError("profile '" + path_ + "': cannot prepare its statements: " + why);
  }
  return s;
}

bool Prefs::Apply(const Op& op) {
  int rc = SQLITE_OK;
  switch (op.kind) {
    case Op::kSetInt:
    case Op::kSetText:
    case Op::kAdd: {
      Statement s(op.kind == Op::kAdd ? add_ : put_);
      BindText(s.get(), 1, op.key);
      if (op.kind == Op::kSetText)
        BindText(s.get(), 2, op.text);
      else
        sqlite3_bind_int64(s.get(), 2, op.number);
      rc = sqlite3_step(s.get());
      break;
    }
    case Op::kDelete: {
      Statement s(del_);
      BindText(s.get(), 1, op.key);
      rc = sqlite3_step(s.get());
      break;
    }
    case Op::kDeleteAll: rc = sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr); break;
  }
  return rc == SQLITE_DONE || rc == SQLITE_OK;
}

bool Prefs::TryFlush() {
  if (pending_.empty()) return true;
  // One transaction for everything waiting: all of it lands, or none and it waits again.
  bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (ok) {
    for (const Op& op : pending_)
      if (!(ok = Apply(op))) break;
    if (ok) ok = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  if (ok) {
    pending_.clear();
    lastError_.clear();
    return true;
  }
  lastError_ = sqlite3_errmsg(db_);
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

bool Prefs::Write(Op op) {
  flushRefused_ = false;
  pending_.push_back(std::move(op));
  if (TryFlush()) return true;
  if (sink_)
    sink_("profile '" + path_ + "': cannot save " + UnsavedText() + " yet (" + lastError_ +
          "); trying again with the next write and before exit");
  return false;
}

Prefs::Stored Prefs::Read(std::string_view key) const {
  Stored v;
  {
    Statement s(get_);
    BindText(s.get(), 1, key);
    // A read that fails (the file taken away) reads as missing; what waits is still seen.
    if (sqlite3_step(s.get()) == SQLITE_ROW) {
      v.present = true;
      if (sqlite3_column_type(s.get(), 0) == SQLITE_INTEGER) {
        v.isInt = true;
        v.number = sqlite3_column_int64(s.get(), 0);
      } else if (sqlite3_column_type(s.get(), 0) == SQLITE_TEXT) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        v.text.assign(t, static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 0)));
      }
    }
  }
  for (const Op& op : pending_) {
    if (op.kind == Op::kDeleteAll) {
      v = Stored();
      continue;
    }
    if (op.key != key) continue;
    switch (op.kind) {
      case Op::kSetInt: v = Stored{true, true, op.number, {}}; break;
      case Op::kSetText: v = Stored{true, false, 0, op.text}; break;
      case Op::kAdd: v = Stored{true, true, (v.present && v.isInt ? v.number : 0) + op.number, {}}; break;
      case Op::kDelete: v = Stored(); break;
      case Op::kDeleteAll: break;
    }
  }
  return v;
}

int Prefs::GetInt(std::string_view key, int fallback) const {
  const Stored v = Read(key);
  if (!v.present || !v.isInt) return fallback;
  if (v.number > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v.number < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v.number);
}

std::string Prefs::GetString(std::string_view key, std::string_view fallback) const {
  const Stored v = Read(key);
  if (!v.present || v.isInt) return std::string(fallback);
  return v.text;
}

bool Prefs::HasKey(std::string_view key) const { return Read(key).present; }

bool Prefs::SetInt(std::string_view key, int value) { return Write(Op{Op::kSetInt, std::string(key), value, {}}); }

bool Prefs::SetString(std::string_view key, std::string_view value) {
  return Write(Op{Op::kSetText, std::string(key), 0, std::string(value)});
}

int Prefs::AddInt(std::string_view key, int delta) {
  Write(Op{Op::kAdd, std::string(key), delta, {}});
  return GetInt(key);
}

bool Prefs::DeleteKey(std::string_view key) { return Write(Op{Op::kDelete, std::string(key), 0, {}}); }

std::vector<std::string> Prefs::Keys() const {
  std::set<std::string> keys;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key FROM prefs", -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      keys.emplace(t, static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    }
  }
  sqlite3_finalize(s);
  for (const Op& op : pending_) {
    if (op.kind == Op::kDeleteAll)
      keys.clear();
    else if (op.kind == Op::kDelete)
      keys.erase(op.key);
    else
      keys.insert(op.key);
  }
  return {keys.begin(), keys.end()};
}

bool Prefs::DeleteAll() { return Write(Op{Op::kDeleteAll, {}, 0, {}}); }

std::string Prefs::UnsavedText() const {
  std::string out;
  for (const Op& op : pending_) {
    if (!out.empty()) out += ", ";
    switch (op.kind) {
      case Op::kSetInt: out += op.key + " = " + std::to_string(op.number); break;
      case Op::kSetText: out += op.key + " = " + Quoted(op.text); break;
      case Op::kAdd: out += op.key + (op.number < 0 ? " " : " +") + std::to_string(op.number); break;
      case Op::kDelete: out += "deleting " + op.key; break;
      case Op::kDeleteAll: out += "deleting every value"; break;
    }
  }
  return out;
}

bool Prefs::Flush(std::string& problem) {
  if (TryFlush()) return true;
  flushRefused_ = true;
  problem = "profile '" + path_ + "': could not save " + UnsavedText() + " (" + lastError_ + ")";
  return false;
}

}  // namespace pr
