#pragma once
// Runs a room server and headless `partyrace online` clients as child processes and gathers
// what each client reports. `partyrace room` prints it; the process tests and the soak run
// drive the same pieces.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/process/ChildProcess.h"

namespace pr {

// A `partyrace server` child on a free port of 127.0.0.1.
struct ServerChild {
  ChildProcess process;
  int port = 0;
  std::string address;  // as it printed it
  std::string stderrPath;
};
// Clients paced faster than the wall clock send as many times more (the master streams every
// bot too): the server arguments that let a room at that pace through its flood limit.
std::vector<std::string> ServerArgsForPace(double speed);
// Starts it and waits until it prints the address it listens on. nullptr with `error` set.
std::unique_ptr<ServerChild> StartServer(const std::string& self, const std::string& workDir,
                                         const std::vector<std::string>& extraArgs, std::string& error);

// One `partyrace online --json` child and the events it printed.
struct ClientChild {
  std::string name;
  ChildProcess process;
  std::string stderrPath;
  std::vector<nlohmann::json> events;
  // Parses the lines that arrived since the last call.
  void Collect();
  // The first event of a kind, or nullptr.
  const nlohmann::json* First(const std::string& kind) const;
  std::vector<const nlohmann::json*> All(const std::string& kind) const;
  std::string StderrText() const;
};
struct ClientArgs {
  std::string name;
  std::string profile;
  std::uint64_t seed = 1;
  std::vector<std::string> extra;  // --create NAME, --join NAME, --speed X, ...
};
std::unique_ptr<ClientChild> StartClient(const std::string& self, const std::string& contentDir, int port,
                                         const ClientArgs& args, const std::string& workDir, std::string& error);

// Waits, collecting every client's events, until `done` holds or the deadline passes.
bool WaitClients(const std::vector<ClientChild*>& clients, const std::function<bool()>& done,
                 std::chrono::steady_clock::time_point deadline, ServerChild* server = nullptr);

// What the peers of one room saw, side by side, and whether they agree.
struct RoomOutcome {
  bool allFinished = false;  // every client printed a result and exited with 0
  bool sameCourse = false;
  bool sameArrivers = false;  // every peer saw the same characters arrive
  bool sameArrivals = false;  // ... and in the same order
  // Every peer's table numbers its rows 1, 2, 3, ... and each arrived peer shows its own
  // row's place, which no other peer shows.
  bool distinctPlaces = false;
  bool sameAlive = false;
  bool pointsMatch = false;  // each peer's points are what its place is worth
  bool sameNames = false;    // every peer shows the same characters (players and bots) with the same names
  bool agree() const {
    return allFinished && sameCourse && sameArrivers && sameArrivals && distinctPlaces && sameAlive && pointsMatch &&
           sameNames;
  }
};
RoomOutcome CompareRoom(const std::vector<ClientChild*>& clients);
// The characters a client showed at its result, "owner:name" ("bot:name" for a bot), sorted.
std::vector<std::string> RigNames(const ClientChild& c);
void PrintRoom(std::ostream& out, const std::vector<ClientChild*>& clients, const RoomOutcome& outcome);
// The same as JSON: one object per peer, then one with the agreement.
void PrintRoomJson(std::ostream& out, const std::vector<ClientChild*>& clients, const RoomOutcome& outcome);

// The client names, one per seat of a room.
const std::vector<std::string>& PeerNames();

// Writes a fresh profile for a client in which character `character` is chosen.
bool SeedProfile(const std::string& path, int character, std::string& error);

// The arguments of the client in seat `seat` (0 to 7) of a run: its name, a fresh profile in
// `workDir` wearing character `seat`, seed `seed + seat`, and `extra`.
ClientArgs PeerArgs(const std::string& workDir, int seat, std::uint64_t seed, std::vector<std::string> extra,
                    const std::string& tag = "");

}  // namespace pr
