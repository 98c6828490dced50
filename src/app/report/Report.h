#pragma once
// What `partyrace play` tells about a match: a readable report, or one JSON object per
// line (--json). Every value handed in comes from the game's own state.
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pr {

struct CourseEvent {
  int number = 0;
  std::string scene;
  int qualifying = 0;
};
struct ArrivalEvent {
  int number = 0;
  int place = 0;
  std::string name;
  int bot = -1;  // -1: the player
};
struct ResultEvent {
  int number = 0;
  bool qualified = false;
  int place = 0;
  int points = 0;
  int coins = 0;
};
struct PodiumEvent {
  struct Place {
    int place = 0;
    std::string name;
    int bot = -1;
  };
  std::vector<Place> places;
};
struct ProfileEvent {
  int score = 0;
  int racePoints = 0;
  std::string name;
};

// An event of online play: "connected", "joined", "course", "arrival", "result", "room_closed",
// "master_switched", "player_left", "left", "failed". Its fields in the order they are told.
struct OnlineEvent {
  using Value = std::variant<int, bool, std::string>;
  std::string kind;
  std::vector<std::pair<std::string, Value>> fields;
  OnlineEvent& Add(std::string key, Value v) {
    fields.emplace_back(std::move(key), std::move(v));
    return *this;
  }
  OnlineEvent& Add(std::string key, const char* text) { return Add(std::move(key), Value(std::string(text))); }
  // Else a literal 0 would be taken for a null text.
  OnlineEvent& Add(std::string key, int v) { return Add(std::move(key), Value(v)); }
  OnlineEvent& Add(std::string key, bool v) { return Add(std::move(key), Value(v)); }
  const Value* Get(const std::string& key) const;
};

class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void Course(double t, const CourseEvent& e) = 0;
  virtual void Arrival(double t, const ArrivalEvent& e) = 0;
  virtual void Result(double t, const ResultEvent& e) = 0;
  // The course's scene is left (the player continued or left); its last arrivals came before.
  virtual void CourseEnded(double /*t*/, int /*number*/) {}
  virtual void Podium(double t, const PodiumEvent& e) = 0;
  virtual void Profile(double t, const ProfileEvent& e) = 0;
  // A transient status line (only shown on a terminal).
  virtual void Progress(double /*t*/, const std::string& /*line*/) {}
  // Whether Progress lines are shown at all; drivers build them only then (once a frame).
  virtual bool WantsProgress() const { return false; }
  virtual void Note(double t, const std::string& text) = 0;
  virtual void Online(double /*t*/, const OnlineEvent& /*e*/) {}
};

std::unique_ptr<Reporter> MakeTextReporter(std::ostream& out, bool terminal);
std::unique_ptr<Reporter> MakeJsonReporter(std::ostream& out);

}  // namespace pr
