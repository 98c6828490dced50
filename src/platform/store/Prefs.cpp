#include "platform/store/Prefs.h"

#include <sqlite3.h>

namespace pr {

namespace {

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

[[noreturn]] void Fail(sqlite3* db, const std::string& path, const std::string& what) {
  std::string msg = "profile '" + path + "': " + what;
  if (db) {
    msg += ": ";
    msg += sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  throw PrefsError(msg);
}

// True when the database holds tables but not ours: someone else's file, not to be touched.
bool IsForeign(sqlite3* db, bool& hasOurs) {
  sqlite3_stmt* s = nullptr;
  hasOurs = false;
  int tables = 0;
  if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &s, nullptr) != SQLITE_OK)
    return false;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    ++tables;
    const char* n = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    if (n && std::string_view(n) == "prefs") hasOurs = true;
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return false;
  return tables > 0 && !hasOurs;
}

}  // namespace

std::unique_ptr<Prefs> Prefs::Open(const std::string& path) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) Fail(db, path, "cannot open");
  sqlite3_busy_timeout(db, 2000);
  // Reading the schema is the first access: a file that is not a database fails here,
  // before anything has been written to it.
  sqlite3_stmt* probe = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr) != SQLITE_OK)
    Fail(db, path, "not a usable profile database");
  const int rc = sqlite3_step(probe);
  sqlite3_finalize(probe);
  if (rc != SQLITE_ROW) Fail(db, path, "not a usable profile database");
  bool hasOurs = false;
  if (IsForeign(db, hasOurs)) {
    sqlite3_close(db);
    throw PrefsError("profile '" + path + "': a database of something else (it has no 'prefs' table); left untouched");
  }
  char* err = nullptr;
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=FULL;"
      "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;";
  if (sqlite3_exec(db, setup, nullptr, nullptr, &err) != SQLITE_OK) {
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
  del_ = Prepare("DELETE FROM prefs WHERE key = ?1");
}

Prefs::~Prefs() {
  sqlite3_finalize(get_);
  sqlite3_finalize(put_);
  sqlite3_finalize(del_);
  sqlite3_close(db_);
}

sqlite3_stmt* Prefs::Prepare(const char* sql) const {
  sqlite3_stmt* s = nullptr;
  Check(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), "prepare");
  return s;
}

void Prefs::Check(int rc, const char* what) const {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  throw PrefsError("profile '" + path_ + "': " + what + " failed: " + sqlite3_errmsg(db_));
}

int Prefs::GetInt(std::string_view key, int fallback) const {
  Statement s(get_);
  BindText(s.get(), 1, key);
  const int rc = sqlite3_step(s.get());
  Check(rc, "read");
  if (rc == SQLITE_ROW && sqlite3_column_type(s.get(), 0) == SQLITE_INTEGER) return sqlite3_column_int(s.get(), 0);
  return fallback;
}

std::string Prefs::GetString(std::string_view key, std::string_view fallback) const {
  Statement s(get_);
  BindText(s.get(), 1, key);
  const int rc = sqlite3_step(s.get());
  Check(rc, "read");
  if (rc == SQLITE_ROW && sqlite3_column_type(s.get(), 0) == SQLITE_TEXT) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    return std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 0)));
  }
  return std::string(fallback);
}

void Prefs::SetInt(std::string_view key, int value) {
  Statement s(put_);
  BindText(s.get(), 1, key);
  sqlite3_bind_int(s.get(), 2, value);
  Check(sqlite3_step(s.get()), "write");
}

void Prefs::SetString(std::string_view key, std::string_view value) {
  Statement s(put_);
  BindText(s.get(), 1, key);
  BindText(s.get(), 2, value);
  Check(sqlite3_step(s.get()), "write");
}

bool Prefs::HasKey(std::string_view key) const {
  Statement s(get_);
  BindText(s.get(), 1, key);
  const int rc = sqlite3_step(s.get());
  Check(rc, "read");
  return rc == SQLITE_ROW;
}

void Prefs::DeleteKey(std::string_view key) {
  Statement s(del_);
  BindText(s.get(), 1, key);
  Check(sqlite3_step(s.get()), "delete");
}

void Prefs::DeleteAll() { Check(sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr), "delete all"); }

std::vector<std::string> Prefs::Keys() const {
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> s(Prepare("SELECT key FROM prefs ORDER BY key"),
                                                          sqlite3_finalize);
  std::vector<std::string> keys;
  for (int rc = sqlite3_step(s.get()); rc != SQLITE_DONE; rc = sqlite3_step(s.get())) {
    Check(rc, "list keys");
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    keys.emplace_back(t, static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 0)));
  }
  return keys;
}

}  // namespace pr
