#pragma once
// The commands; each returns the process exit code.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/AppOptions.h"

namespace pr {

class Engine;
class ContentLibrary;
class TypeRegistry;
class ReplayRecorder;
class CourseTrace;

int RunCheck(const AppOptions& opt, std::ostream& out, std::ostream& err);
int RunScriptFile(const AppOptions& opt, const std::string& file, std::ostream& out, std::ostream& err);
int RunPlay(const AppOptions& opt, std::ostream& out, std::ostream& err);

// `partyrace server`: a room server over UDP until SIGINT or SIGTERM.
struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 7777;  // 0: a free one the system picks
  int maxRooms = 10000;
  int maxPlayersPerRoom = 255;
  int maxBotsPerRoom = 32;  // a room's bot setting is capped to this
  double gracePeriod = 10.0;
  std::string gameVersion = "2.2.4";
  double rateLimit = 600;  // messages per second per connection (bursts of twice that)
  int maxConnectionsPerAddress = 8;  // 0: no cap
  int maxConnections = 4095;  // past 4095, several ENet hosts share the port
  double batchMs = 0;  // a service pass every this many ms (0: as soon as anything arrives)
  int maxMemoryMb = 512;             // the budget new rooms and caches are refused against
  std::string authPublicKey;         // set: only players with a ticket signed by its secret key
  bool logJson = false;
  // Several processes serving one game: the shared room directory on Redis.
  std::string directory;        // redis://HOST:PORT[/DB]; empty: this process alone
  std::string publicAddress;    // HOST:PORT clients reach this process at (default: bind:port)
  std::string serverId;         // default: bind-port
  std::string directoryPrefix = "partyrace";
  double lease = 5.0;           // seconds a dead process's rooms stay listed at most
  double drainSeconds = 300;    // after SIGUSR1: the most its rooms may play on (0: until they end)
};
// partyrace rooms: the lobby of a room server as a client sees it, with where each room lives.
struct RoomsOptions {
  std::string server = "127.0.0.1:7777";
  std::string gameVersion = "2.2.4";
  bool json = false;
  double timeout = 5.0;
  std::string ticketFile;  // the sign-in ticket for a server that asks for one
};
int RunRooms(const RoomsOptions& opt, std::ostream& out, std::ostream& err);
// partyrace ticket: a sign-in ticket signed with a secret key, or a fresh key pair.
struct TicketOptions {
  std::string secretKey;  // the secret key file
  std::string player;
  std::string name;
  double hours = 24;
  std::string newKeys;    // a folder for a new pair instead
};
int RunTicket(const TicketOptions& opt, std::ostream& out, std::ostream& err);
// The ticket in the first line of a file from `partyrace ticket`; false with the reason.
bool ReadTicketFile(const std::string& path, std::string& ticket, std::string& error);
int RunServer(const ServerOptions& opt, std::ostream& out, std::ostream& err);
// One headless device in a room of a room server (exit codes: see OnlineFailure).
int RunOnline(const AppOptions& opt, const OnlineOptions& online, std::ostream& out, std::ostream& err);
// A room server and online.clients headless clients as child processes of `self`, racing one
// room; prints what each peer saw and whether they agree.
int RunRoom(const AppOptions& opt, const OnlineOptions& online, const std::string& self, std::ostream& out,
            std::ostream& err);
// Plays a record of `play --record` back: exit 0 when it played to its end as recorded, 1
// when the match went otherwise or its window was closed before the end, 2 when the file is
// unusable or was made with other content.
int RunReplay(const AppOptions& opt, const std::string& file, std::ostream& out, std::ostream& err);
// Rooms of clients racing over and over through a relay that loses and delays datagrams.
int RunSoak(const AppOptions& opt, const SoakOptions& soak, const std::string& self, std::ostream& out,
            std::ostream& err);

// The window (app/window/GameWindow.h), in builds that have one.
bool WindowAvailable();
// The headless `partyrace` of a build with the window hands the commands that open one to
// `partyrace-window` beside it: runs it in this process with the same arguments. Returns
// only when there is none to run.
void ExecWindowProgram(char** argv);
// `play --window` (a person plays, or the autopilot with --autopilot) and `play --screenshot`.
int RunPlayInWindow(const AppOptions& opt, std::ostream& out, std::ostream& err);
// `online --window` (a person races; the autopilot with --autopilot) and `online --screenshot`.
int RunOnlineInWindow(const AppOptions& opt, const OnlineOptions& online, std::ostream& out, std::ostream& err);
// A window that shows the frames of a loop driven by someone else (a replay).
class WatchWindow {
 public:
  virtual ~WatchWindow() = default;
  // Draws the engine's current frame; false once the window was closed.
  virtual bool Show(Engine& engine) = 0;
};
std::unique_ptr<WatchWindow> OpenWatchWindow(const AppOptions& opt, std::string& error);
// Thrown from a frame hook to end the loop around it (the window was closed).
struct StopRequested {};

// A device ready to play the content: types registered, content checked, profile open.
// nullptr with `error` set when the content is broken or the profile unusable; nothing
// is written in that case.
struct Device {
  std::unique_ptr<TypeRegistry> types;
  std::unique_ptr<ContentLibrary> content;
  std::unique_ptr<Engine> engine;
  ~Device();
};
std::unique_ptr<Device> MakeDevice(const AppOptions& opt, std::string& error);
// Before a command exits: saves what the profile still holds unsaved (a write that met
// another process's lock is retried here). False when it still cannot, with the file, the
// values not saved and why said on `err`; the command then exits non-zero.
bool SaveProfileBeforeExit(Device& d, std::ostream& err, const char* command);
// The end of `play`, with or without a window: the record, the trace (when there is one)
// and the profile are written, each failure said on `err`. Returns `code`, or 1 in place
// of 0 when a write failed. A record or trace of a match that failed still shows how.
int FinishPlay(Device& d, ReplayRecorder& recorder, const CourseTrace* trace, const std::string& tracePath,
               std::ostream& err, int code);

// What a refusal adds for the engine's log, in brackets: its last error lines when the log
// keeps them, else where they were printed; commands that say "see the log" say this.
class Log;
std::string SeeTheLog(const Log& log);

// Runs one frame, sleeping first when pacing to the wall clock.
class FramePacer {
 public:
  explicit FramePacer(bool realtime) : realtime_(realtime) {}
  // Paced to `speed` times the wall clock (1: real time); 0 or less: as fast as it goes.
  static FramePacer AtSpeed(double speed) {
    FramePacer p(speed > 0);
    p.speed_ = speed > 0 ? speed : 1;
    return p;
  }
  void Tick(Engine& engine);
  // Run around every frame: a recorder or a replay before it, a window or a trace after it.
  std::function<void(Engine&)> beforeTick;
  std::function<void(Engine&)> afterTick;

 private:
  bool realtime_;
  double speed_ = 1;
  bool started_ = false;
  double startWall_ = 0;
  double startSim_ = 0;
};

}  // namespace pr
