/*
 * Formats values for log text and keeps the bounded history of lines. Each line goes through Pass,
 * which counts it and calls the sink; Write then stores it if lines are kept. The queries search
 * only the stored lines, so one that was pushed out no longer matches although the totals still
 * include it.
 */
#include "platform/core/Log.h"

namespace pr {

void AppendLogValue(std::string& out, bool v) {
  if (v)
    out.append("True", 4);
  else
    out.append("False", 5);
}

void AppendLogValue(std::string& out, float v) {
  char buf[32];
  // to_chars ignores the locale and writes no terminator, so the end comes from r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendLogValue(std::string& out, double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendLogValue(std::string& out, const Vec3& v) {
  out += '(';
  AppendLogValue(out, v.x);
  out += ", ";
  AppendLogValue(out, v.y);
  out += ", ";
  AppendLogValue(out, v.z);
  out += ')';
}

void Log::Pass(LogLevel level, std::string_view text) {
  ++total_;
  if (level == LogLevel::Error) ++errors_;
  if (sink_) sink_(level, text);
}

void Log::Write(LogLevel level, std::string text) {
  // Must come before the move below, which empties text. If the sink logs, its line is stored
  // ahead of this one.
  Pass(level, text);
  if (capacity_ == 0) return;
  // Dropping one line is enough, as SetCapacity already trims the queue to the limit.
  if (recent_.size() == capacity_) recent_.pop_front();
  recent_.push_back({level, std::move(text)});
}

bool Log::Has(std::string_view exact) const {
  for (const auto& l : recent_)
    if (l.text == exact) return true;
  return false;
}

bool Log::HasSubstring(std::string_view part) const {
  for (const auto& l : recent_)
    if (l.text.find(part) != std::string::npos) return true;
  return false;
}

std::size_t Log::Count(std::string_view exact) const {
  std::size_t n = 0;
  for (const auto& l : recent_)
    if (l.text == exact) ++n;
  return n;
}

}  // namespace pr
