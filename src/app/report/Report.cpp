#include "app/report/Report.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ostream>

namespace pr {

const OnlineEvent::Value* OnlineEvent::Get(const std::string& key) const {
  for (const auto& [k, v] : fields)
    if (k == key) return &v;
  return nullptr;
}

namespace {

std::string ValueText(const OnlineEvent::Value& v) {
  if (const int* i = std::get_if<int>(&v)) return std::to_string(*i);
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "yes" : "no";
  return std::get<std::string>(v);
}

class TextReporter : public Reporter {
 public:
  TextReporter(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
  void Course(double, const CourseEvent& e) override {
    ClearProgress();
    out_ << "Course " << e.number << ": " << e.scene << " (" << e.qualifying << " places qualify)\n";
    headerShown_ = false;
  }
  void Arrival(double, const ArrivalEvent& e) override {
    ClearProgress();
    if (!headerShown_) out_ << "  arrivals:\n";
    headerShown_ = true;
    out_ << "    " << e.place << ". " << e.name << (e.bot < 0 ? "  (you)" : "") << "\n";
  }
  void Result(double t, const ResultEvent& e) override {
    ClearProgress();
    if (e.qualified)
      out_ << "  qualified: place " << e.place << ", " << e.points << " race points";
    else
      out_ << "  eliminated";
    out_ << "; " << e.coins << " coin" << (e.coins == 1 ? "" : "s") << " picked up (at " << Clock(t) << ")\n";
  }
  void Podium(double, const PodiumEvent& e) override {
    ClearProgress();
    out_ << "Podium:\n";
    if (e.places.empty()) out_ << "  nobody\n";
    for (const auto& p : e.places) out_ << "  " << p.place << ". " << p.name << (p.bot < 0 ? "  (you)" : "") << "\n";
  }
  void Profile(double, const ProfileEvent& e) override {
    ClearProgress();
    out_ << "Profile: " << e.name << ", score " << e.score << ", race points " << e.racePoints << "\n";
  }
  bool WantsProgress() const override { return terminal_; }
  void Progress(double t, const std::string& line) override {
    if (!terminal_) return;
    // Redrawn only when it reads differently: at full speed a frame lasts microseconds.
    std::string shown = Clock(t) + "  " + line;
    if (progressShown_ && shown == lastProgress_) return;
    out_ << "\r\x1b[K" << shown << std::flush;
    lastProgress_ = std::move(shown);
    progressShown_ = true;
  }
  void Note(double, const std::string& text) override {
    ClearProgress();
    out_ << text << "\n";
  }
  void Online(double t, const OnlineEvent& e) override {
    ClearProgress();
    out_ << Clock(t) << "  " << e.kind;
    const char* sep = ": ";
    for (const auto& [k, v] : e.fields) {
      out_ << sep << k << " " << ValueText(v);
      sep = ", ";
    }
    out_ << "\n";
  }

 private:
  static std::string Clock(double t) {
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
  std::ostream& out_;
  bool terminal_;
  bool progressShown_ = false;
  bool headerShown_ = false;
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
    if (e.qualified) {
      j["place"] = e.place;
      j["points"] = e.points;
    }
    j["coins"] = e.coins;
    Emit(t, std::move(j));
  }
  void Podium(double t, const PodiumEvent& e) override {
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
      std::visit([&j, &k](const auto& x) { j[k] = x; }, field.second);
    }
    Emit(t, std::move(j));
  }

 private:
  void Emit(double t, nlohmann::json j) {
    j["t"] = std::round(t * 1000.0) / 1000.0;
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
