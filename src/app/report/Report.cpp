/*
 * Writes match events to a stream in one of two forms behind the same interface. The text form
 * keeps state between calls: the start of the course, its arrival count, a result line held back
 * until the arrivals are told, and whether a status line is on screen. Course() has to come before
 * the arrivals and result of that course, as their times are measured from it. The JSON form keeps
 * no such state and writes each event at once as one line.
 */
#include "app/report/Report.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ostream>

namespace pr {

// With a repeated key the first field wins. The pointer leads into `fields`, so a later Add() may
// leave it dangling.
const OnlineEvent::Value* OnlineEvent::Get(const std::string& key) const {
  for (const auto& [k, v] : fields)
    if (k == key) return &v;
  return nullptr;
}

namespace {

std::string ValueText(const OnlineEvent::Value& v) {
  if (const int* i = std::get_if<int>(&v)) return std::to_string(*i);
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "yes" : "no";
  // Relies on Value holding an int, a bool or a string; with a fourth alternative std::get would
  // throw here.
  return std::get<std::string>(v);
}

std::string Ordinal(int n) {
  const int tens = n % 100, ones = n % 10;
  // The last two digits are tested first, since 11 to 13 break the pattern: 112 gives "112th",
  // while 22 gives "22nd".
  const char* suffix = (tens >= 11 && tens <= 13) ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

// An online result as a player reads it; the figures a developer checks (the characters
// and labels seen, the clock, round trips) stay in the JSON event.
std::string ResultInWords(const OnlineEvent& e) {
  // A missing field reads as "?", and a missing or non-integer number as 0, so an incomplete event
  // still gives a full sentence.
  auto field = [&](const char* key) { return e.Get(key) ? ValueText(*e.Get(key)) : std::string("?"); };
  auto number = [&](const char* key) {
    const OnlineEvent::Value* v = e.Get(key);
    const int* i = v ? std::get_if<int>(v) : nullptr;
    return i ? *i : 0;
  };
  const OnlineEvent::Value* arrived = e.Get("arrived");
  // The type is tested before std::get, which would throw on another alternative; an absent or
  // non-bool "arrived" counts as not arrived.
  const bool made = arrived && std::holds_alternative<bool>(*arrived) && std::get<bool>(*arrived);
  const int players = number("players"), points = number("points"), coins = number("coins");
  std::string text = "result: ";
  text += made ? "you arrived " + Ordinal(number("place")) : std::string("you did not arrive");
  text += " on " + field("scene") + " in room '" + field("room") + "' of " + std::to_string(players) + " player" +
          (players == 1 ? "" : "s") + ": " + std::to_string(points) + " race points, " + std::to_string(coins) +
          " coin" + (coins == 1 ? "" : "s") + "; the alive counter read " + field("alive");
  return text;
}

// Every method that prints lasting text first calls ClearProgress() or FinishCourse(), so that the
// text does not run on from a status line. FinishCourse() also releases the held result, so it
// belongs where no more arrivals can follow. The stream is held by reference and must outlive the
// reporter.
class TextReporter : public Reporter {
 public:
  TextReporter(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
  void Course(double t, const CourseEvent& e) override {
    FinishCourse();
    out_ << "Course " << e.number << ": " << e.scene << " (" << e.qualifying << " places qualify)\n";
    // Must come after FinishCourse(), or a result still held from the previous course would be
    // lost.
    course_ = Shown{};
    course_.start = t;
    course_.qualifying = e.qualifying;
  }
  void Arrival(double t, const ArrivalEvent& e) override {
    ClearProgress();
    if (course_.arrivals++ == 0) out_ << "  arrivals:\n";
    out_ << "    " << e.place << ". " << e.name << (e.bot < 0 ? "  (you)" : "") << "  " << Clock(t - course_.start)
         << "\n";
  }
  // Held until the course ends, so that it follows every arrival.
  void Result(double t, const ResultEvent& e) override {
    ClearProgress();
    std::string& r = course_.result;
    r = e.qualified ? "  qualified: place " + std::to_string(e.place) + ", " + std::to_string(e.points) + " race points"
                    : std::string("  eliminated");
    r += "; " + std::to_string(e.coins) + " coin" + (e.coins == 1 ? "" : "s") + " picked up (at " +
         Clock(t - course_.start) + " of the race)\n";
    // Kept for CourseEnded(), which words the ending as "continued" or "left" by it.
    course_.qualified = e.qualified;
  }
  void CourseEnded(double t, int) override {
    ClearProgress();
    // Empty when no result came or when it has already been printed; either way there is nothing
    // to close.
    if (course_.result.empty()) return;
    FinishCourse();
    // FinishCourse() clears only the result text, so the counts are still valid. With 8 qualifying
    // places and 5 arrivals the line says 5 of 8 taken and 3 still open; with no place open it is
    // left out.
    const int open = course_.qualifying - course_.arrivals;
    if (open > 0)
      out_ << "  the course ended when you " << (course_.qualified ? "continued" : "left") << ", at "
           << Clock(t - course_.start) << ": " << course_.arrivals << " of " << course_.qualifying
           << " places taken, " << open << " still open\n";
  }
  void Podium(double, const PodiumEvent& e) override {
    FinishCourse();
    out_ << "Podium:\n";
    if (e.places.empty()) out_ << "  nobody\n";
    for (const auto& p : e.places) out_ << "  " << p.place << ". " << p.name << (p.bot < 0 ? "  (you)" : "") << "\n";
    out_ << "  +1 score for winning the match\n";
  }
  void Profile(double, const ProfileEvent& e) override {
    FinishCourse();
    out_ << "Profile: " << e.name << ", score " << e.score << ", race points " << e.racePoints << "\n";
  }
  bool WantsProgress() const override { return terminal_; }
  void Progress(double t, const std::string& line) override {
    if (!terminal_) return;
    // Redrawn only when it reads differently: at full speed a frame lasts microseconds.
    std::string shown = Clock(t) + "  " + line;
    // Equal text is skipped only while it is still on screen; once ClearProgress() has wiped it,
    // the same line has to be drawn again.
    if (progressShown_ && shown == lastProgress_) return;
    // The carriage return and the erase-to-end sequence overwrite the old line without leaving the
    // tail of a longer one. No newline follows, hence the explicit flush.
    out_ << "\r\x1b[K" << shown << std::flush;
    lastProgress_ = std::move(shown);
    progressShown_ = true;
  }
  void Note(double, const std::string& text) override {
    FinishCourse();
    out_ << text << "\n";
  }
  void Online(double t, const OnlineEvent& e) override {
    ClearProgress();
    if (e.kind == "result") {
      out_ << Clock(t) << "  " << ResultInWords(e) << "\n";
      return;
    }
    out_ << Clock(t) << "  " << e.kind;
    // The first field follows a colon and later ones a comma, as in "0:05  joined: room A, players
    // 3"; an event without fields shows its kind alone.
    const char* sep = ": ";
    for (const auto& [k, v] : e.fields) {
      out_ << sep << k << " " << ValueText(v);
      sep = ", ";
    }
    out_ << "\n";
  }

 private:
  static std::string Clock(double t) {
    // Rounds down to whole seconds and never carries minutes into hours: 75.9 gives "1:15" and
    // 3600 gives "60:00".
    const int s = static_cast<int>(std::floor(t));
    char buf[32];
    snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    return buf;
  }
  void ClearProgress() {
    if (!progressShown_) return;
    out_ << "\r\x1b[K";
    progressShown_ = false;
  }
  // The result line held back, once.
  void FinishCourse() {
    // The status line goes first, or the result would be written onto its end. Clearing the text
    // afterwards makes further calls print nothing.
    ClearProgress();
    out_ << course_.result;
    course_.result.clear();
  }
  struct Shown {
    double start = 0;  // when the race of the course began
    int qualifying = 0;
    int arrivals = 0;
    bool qualified = false;
    std::string result;  // not yet printed
  };
  std::ostream& out_;
  bool terminal_;
  bool progressShown_ = false;
  Shown course_;
  std::string lastProgress_;
};

class JsonReporter : public Reporter {
 public:
  explicit JsonReporter(std::ostream& out) : out_(out) {}
  void Course(double t, const CourseEvent& e) override {
    Emit(t, {{"event", "course"}, {"number", e.number}, {"scene", e.scene}, {"qualifying", e.qualifying}});
  }
  void Arrival(double t, const ArrivalEvent& e) override {
    Emit(t, {{"event", "arrival"}, {"number", e.number}, {"place", e.place}, {"name", e.name}, {"bot", e.bot}});
  }
  void Result(double t, const ResultEvent& e) override {
    nlohmann::json j = {{"event", "result"}, {"number", e.number}, {"outcome", e.qualified ? "qualified" : "eliminated"}};
    // Place and points are written only for a qualified player, so a reader of the output must
    // expect them to be absent after an elimination.
    if (e.qualified) {
      j["place"] = e.place;
      j["points"] = e.points;
    }
    j["coins"] = e.coins;
    Emit(t, std::move(j));
  }
  void Podium(double t, const PodiumEvent& e) override {
    // Created as an array because a default json value is null, and a podium with nobody on it
    // must still be written as [].
    nlohmann::json places = nlohmann::json::array();
    for (const auto& p : e.places) places.push_back({{"place", p.place}, {"name", p.name}, {"bot", p.bot}});
    Emit(t, {{"event", "podium"}, {"places", places}});
  }
  void Profile(double t, const ProfileEvent& e) override {
    Emit(t, {{"event", "profile"}, {"Score", e.score}, {"ScorePartidaGanada", e.racePoints}, {"NamePlayer", e.name}});
  }
  void Note(double t, const std::string& text) override { Emit(t, {{"event", "note"}, {"text", text}}); }
  void Online(double t, const OnlineEvent& e) override {
    nlohmann::json j = {{"event", e.kind}};
    for (const auto& field : e.fields) {
      const std::string& k = field.first;  // a named copy: clang cannot capture a binding
      // Visiting the variant keeps the JSON type, so numbers and booleans are not quoted. A field
      // keyed "event" would replace the kind, and one keyed "t" is overwritten in Emit().
      std::visit([&j, &k](const auto& x) { j[k] = x; }, field.second);
    }
    Emit(t, std::move(j));
  }

 private:
  void Emit(double t, nlohmann::json j) {
    // Rounded to milliseconds: 12.34567 becomes 12.346.
    j["t"] = std::round(t * 1000.0) / 1000.0;
    // An indent of -1 keeps the object on one line. The replace handler turns invalid UTF-8, say
    // in a name, into a replacement character where dump() would otherwise throw. The flush lets a
    // program reading a pipe see each event as it happens.
    out_ << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n" << std::flush;
  }
  std::ostream& out_;
};

}  // namespace

std::unique_ptr<Reporter> MakeTextReporter(std::ostream& out, bool terminal) {
  return std::make_unique<TextReporter>(out, terminal);
}
std::unique_ptr<Reporter> MakeJsonReporter(std::ostream& out) { return std::make_unique<JsonReporter>(out); }

}  // namespace pr
