#pragma once
// The per-Engine log. It keeps the most recent lines for inspection (tests, the app's
// report) and forwards every line to an optional sink; memory stays bounded however
// long a headless run goes.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/Math.h"

namespace pr {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

// Appends a value the way the game's log texts show it: booleans as "True"/"False",
// floats in their shortest form ("1", "1.5"), vectors as "(x, y, z)".
void AppendLogValue(std::string& out, bool v);
void AppendLogValue(std::string& out, float v);
void AppendLogValue(std::string& out, double v);
void AppendLogValue(std::string& out, const Vec3& v);
inline void AppendLogValue(std::string& out, std::string_view v) { out.append(v); }
inline void AppendLogValue(std::string& out, const char* v) { out.append(v); }
inline void AppendLogValue(std::string& out, const std::string& v) { out.append(v); }
template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
void AppendLogValue(std::string& out, T v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

template <typename... Args>
std::string LogText(const Args&... args) {
  std::string out;
  (AppendLogValue(out, args), ...);
  return out;
}

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  explicit Log(std::size_t capacity = 4096) : capacity_(capacity) {}

  void Write(LogLevel level, std::string text);
  // A line made of values (as LogText makes it). While no line is kept it is made in a
  // buffer used again for every line, so a line that is only counted and passed on costs
  // no allocation.
  template <typename... Args>
  void Emit(LogLevel level, const Args&... args) {
    if (capacity_ > 0 || emitting_) {
      Write(level, LogText(args...));
      return;
    }
    emitting_ = true;  // a sink that logs gets a line of its own
    scratch_.clear();
    (AppendLogValue(scratch_, args), ...);
    Pass(level, scratch_);
    emitting_ = false;
  }
  void Info(std::string text) { Write(LogLevel::Info, std::move(text)); }
  void Warning(std::string text) { Write(LogLevel::Warning, std::move(text)); }
  void Error(std::string text) { Write(LogLevel::Error, std::move(text)); }

  void SetSink(Sink sink) { sink_ = std::move(sink); }
  // How many lines are kept for inspection from now on (0: none; the counts and the sink
  // go on); lowering it lets the oldest kept lines go.
  void SetCapacity(std::size_t capacity) {
    capacity_ = capacity;
    while (recent_.size() > capacity_) recent_.pop_front();
  }
  // Lines kept for inspection: the newest `capacity` of them, oldest first.
  const std::deque<LogLine>& Recent() const { return recent_; }
  std::uint64_t TotalLines() const { return total_; }
  std::uint64_t ErrorCount() const { return errors_; }
  // Whether a kept line equals / contains the text.
  bool Has(std::string_view exact) const;
  bool HasSubstring(std::string_view part) const;
  std::size_t Count(std::string_view exact) const;
  void Clear() { recent_.clear(); }

 private:
  void Pass(LogLevel level, std::string_view text);

  std::size_t capacity_;
  std::string scratch_;
  bool emitting_ = false;
  std::deque<LogLine> recent_;
  std::uint64_t total_ = 0;
  std::uint64_t errors_ = 0;
  Sink sink_;
};

}  // namespace pr
