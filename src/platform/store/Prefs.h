#pragma once
// The persistent profile: integers and texts under text keys, kept in a SQLite file.
// A missing integer reads 0 and a missing text reads empty. Every write is committed
// (and synced) before the call returns.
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
  // Opens or creates the profile at `path` (":memory:" for a throwaway one). Throws
  // PrefsError naming the file when it is not a usable profile; the file is left as it was.
  static std::unique_ptr<Prefs> Open(const std::string& path);
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  int GetInt(std::string_view key, int fallback = 0) const;
  std::string GetString(std::string_view key, std::string_view fallback = {}) const;
  void SetInt(std::string_view key, int value);
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // Every key in the store, in byte order (a replay snapshots the profile it starts from).
  std::vector<std::string> Keys() const;
  const std::string& path() const { return path_; }

 private:
  Prefs(sqlite3* db, std::string path);
  sqlite3_stmt* Prepare(const char* sql) const;
  void Check(int rc, const char* what) const;

  sqlite3* db_;
  std::string path_;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* del_ = nullptr;
};

}  // namespace pr
