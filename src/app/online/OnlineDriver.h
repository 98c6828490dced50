#pragma once
// Plays one online room the way a player would: on the home scene it types the name, presses
// the online menu's quick play (or connects, then creates a room with a typed name or taps
// the room's entry in the room list), follows the room into its course, lets the online
// autopilot come down from the plane and race, waits for the race to end, presses the result
// panel's control and leaves. What it reports comes from the game's widgets, the room
// service's callbacks and the profile.
//
// It is stepped once per frame, before each Engine::Tick, so several devices can be driven
// side by side in one process as well as one per process.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/online/OnlineAutopilot.h"
#include "app/report/Report.h"
#include "platform/net/NetworkCallbacks.h"
#include "platform/core/Ref.h"

namespace pr {

class Engine;
class PositionsTable;
class OnlineProbe;

struct OnlinePlan {
  enum class Mode { QuickPlay, Create, Join };
  Mode mode = Mode::QuickPlay;
  std::string room;  // the room to create or join
  std::string name = "Player";
  bool jumps = true;  // false: stay aboard and be dropped when the plane leaves the zone
  int bots = -1;      // the bot setting of a room this player makes; -1: the game's default
  // A person races (in a window): the driver still takes the menu to the room and reads
  // the result, but leaves the jump, the glider and the running to them.
  bool person = false;
};

// Why online play ended early. The process exit code of `partyrace online` follows it.
enum class OnlineFailure {
  None = 0,
  Stuck = 1,            // the game did not go on (a missing control, a course that never ends)
  NoServer = 3,         // nothing answers at the address
  VersionMismatch = 4,  // the server speaks another game version
  RoomUnavailable = 5,  // the room is full, closed or missing
  ServerGone = 6,       // the connection was lost after it was made
  SignInRefused = 7,    // the server admits only players with a valid ticket (--ticket)
};

class OnlineDriver {
 public:
  OnlineDriver(Engine& engine, Reporter& report, OnlinePlan plan);
  ~OnlineDriver();

  // One frame of driving; call it before each tick. False once the room has been played to
  // its end (done()) or play failed (failure()).
  bool Step();
  bool done() const { return phase_ == Phase::Done; }
  OnlineFailure failure() const { return failure_; }
  const std::string& error() const { return error_; }
  // How long a network step may take before play counts as stuck (wall time).
  std::chrono::seconds networkTimeout{15};
  // After a lost connection, how long it tries to take its seat back before giving up.
  std::chrono::seconds rejoinWindow{20};

  // What this peer saw.
  struct Seen {
    std::string room;
    std::string course;
    int actor = 0;
    std::vector<std::string> arrivals;  // names in the order this peer's arrival table shows them
    bool arrived = false;
    int place = 0;
    int points = 0;
    int expectedPoints = 0;  // what the place shown is worth
    std::string alive;
    bool roomClosed = false;
    // Every character in the course as this peer shows it: its label and the skins it wears.
    struct Rig {
      int owner = 0;
      std::string label;
      std::string skins;  // the indices of the skins shown, "+" between them
      bool labelIsOwners = false;  // the label reads its owner's name in the room (a bot's: its own)
      bool bot = false;            // one of the room's bots (owned by the master)
    };
    std::vector<Rig> rigs;
    int clockBack = 0;  // clock readings older than one already shown (a stale stream applied)
    double clockStall = 0;  // the longest time the race clock showed one value, s
    int placeWaitMs = -1;   // wall time from the own finish's report to its place; -1: none
  };
  const Seen& seen() const { return seen_; }

 private:
  friend class OnlineProbe;
  enum class Phase {
    Start,      // the home scene is to be loaded
    Home,       // name typed; the menu's control is to be pressed
    Connecting, // waiting for the service
    Lobby,      // connected: create the room or find it in the list
    Joining,    // a room request is under way
    InRoom,     // waiting for the room's course
    Course,     // racing
    Leaving,    // the result control was pressed
    Done,
    Failed,
  };
  void Fail(OnlineFailure why, std::string text);
  // A lost connection during the room: true when a rejoin is (still) worth trying.
  bool WantRejoin(DisconnectCause cause);
  void EnsureProbe();
  bool PressControl(const char* method);
  void OnHome();
  void OnLobby();
  void OnCourse();
  void ReportArrivals();
  void WatchRoom();
  void Finish();
  void WatchClock(const std::string& shown, bool raceOn);
  void WatchPlace();
  void ReadRigs();
  double Now() const;
  bool TimedOut() const;
  void Expect(Phase next);

  Engine& e_;
  Reporter& report_;
  OnlinePlan plan_;
  OnlineAutopilot autopilot_;
  Phase phase_ = Phase::Start;
  OnlineFailure failure_ = OnlineFailure::None;
  std::string error_;
  Ref<OnlineProbe> probe_;
  std::chrono::steady_clock::time_point phaseSince_;
  double startTime_ = 0;
  Seen seen_;
  int pointsBefore_ = 0;
  int coinsBefore_ = 0;
  int master_ = 0;
  bool wasOpen_ = true;
  bool resultTold_ = false;
  double raceOverAt_ = -1;
  std::size_t rowsSeen_ = 0;
  Ref<PositionsTable> table_;
  bool pressedCreate_ = false;
  bool pressedEntry_ = false;
  bool connected_ = false;
  int lastClock_ = -1;
  double clockChangedAt_ = -1;
  std::optional<std::chrono::steady_clock::time_point> reportingSince_;
  bool lastRaceOn_ = false;
  double masterSwitchedAt_ = -100;
  bool rejoining_ = false;     // the connection was lost; the seat is being taken back
  bool rejoinPending_ = false;  // ask for it at the next step, outside the callback
  std::chrono::steady_clock::time_point lostAt_;
  std::vector<std::uint32_t> roundTrips_;  // once a second of the course, ms
  double nextRoundTrip_ = 0;
};

}  // namespace pr
