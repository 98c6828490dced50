#pragma once
// The persistent profile: integers and texts under text keys, kept in a SQLite file.
// A missing integer reads 0 and a missing text reads empty. Every write is committed
// (and synced) before the call returns.
//
// A write that cannot be made (the file locked by another process past the busy timeout,
// a full disk) never throws: it is kept in order, reads see it, and it is tried again
// with the next write and by Flush(), which the program calls before it exits. Counters
// that several processes may raise at once (race points, score) are added with AddInt,
// one atomic increment, so no process writes back a total that misses another's award.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pr {

class PrefsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Prefs {
 public:
  struct Options {
    int busyTimeoutMs = 2000;  // how long a write waits for another process's lock
  };
  // Opens or creates the profile at `path` (":memory:" for a throwaway one). Throws
  // PrefsError naming the file when it is not a usable profile (not a database, another
  // program's database, a 'prefs' of another shape, a read-only file). The schema is read
  // without writing first: a file that is refused is left exactly as it was.
  static std::unique_ptr<Prefs> Open(const std::string& path);
  static std::unique_ptr<Prefs> Open(const std::string& path, const Options& options);
  ~Prefs();  // one last try to save what is still waiting
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  int GetInt(std::string_view key, int fallback = 0) const;
  std::string GetString(std::string_view key, std::string_view fallback = {}) const;
  // False when the write could not be made yet (it waits, see above).
  bool SetInt(std::string_view key, int value);
  bool SetString(std::string_view key, std::string_view value);
  // Adds `delta` to the stored integer (a missing one counts as 0) in one transaction and
  // returns the new total as read back.
  int AddInt(std::string_view key, int delta);
  bool HasKey(std::string_view key) const;
  bool DeleteKey(std::string_view key);
  bool DeleteAll();
  // Every key in the store, in byte order (a replay snapshots the profile it starts from).
  std::vector<std::string> Keys() const;
  const std::string& path() const { return path_; }

  // Tries again to save every waiting write. True when nothing waits; otherwise `problem`
  // names the file, the values not saved and why.
  bool Flush(std::string& problem);
  bool HasUnsaved() const { return !pending_.empty(); }
  // The waiting writes as a player would read them: "ScorePartidaGanada +80, NamePlayer = "Ana"".
  std::string UnsavedText() const;
  // Where a failed write is told (the engine's log); by default nowhere.
  void SetErrorSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

 private:
  struct Op {
    enum Kind { kSetInt, kSetText, kAdd, kDelete, kDeleteAll } kind;
    std::string key;
    std::int64_t number = 0;
    std::string text;
  };
  struct Stored {
    bool present = false;
    bool isInt = false;
    std::int64_t number = 0;
    std::string text;
  };

  Prefs(sqlite3* db, std::string path);
  sqlite3_stmt* Prepare(const char* sql) const;
  bool Write(Op op);
  bool TryFlush();
  bool Apply(const Op& op);
  Stored Read(std::string_view key) const;  // the file's value with the waiting writes on top

  sqlite3* db_;
  std::string path_;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* add_ = nullptr;
  sqlite3_stmt* del_ = nullptr;
  std::vector<Op> pending_;  // writes not yet committed, in order
  std::string lastError_;
  bool flushRefused_ = false;  // Flush failed and nothing was written since
  std::function<void(const std::string&)> sink_;
};

}  // namespace pr
