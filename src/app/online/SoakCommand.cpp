// partyrace soak: rooms of headless clients racing over and over through a relay that loses
// and delays datagrams. It reads as its steps: start the server and the relay, run rounds
// until the time is up (start the rooms, wait for their races, tally what each peer saw),
// then say the totals and stop what it started.
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>

#include "app/Commands.h"
#include "app/online/LossyRelay.h"
#include "app/online/RoomCommand.h"

namespace pr {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Counts what one client is missing at the end of its race. The rigs text is a comma-separated
// list with one entry per character: with 4 players and "a,b,c" there are 2 commas, so 3 shown and
// 1 missing. A result that lacks labels_ok counts as a wrong label, so the sum is then 2.
int CountRigsWrong(const nlohmann::json& result, int players) {
  // Every other player's name and skin arrive by reliable calls: a character whose label is
  // not its owner's name, or a character missing, means one was lost.
  const std::string rigs = result.value("rigs", std::string());
  // An empty list has no commas either, so it is told apart here; otherwise it would count as one
  // character.
  const int shown = rigs.empty() ? 0 : 1 + static_cast<int>(std::count(rigs.begin(), rigs.end(), ','));
  const int missing = players > shown ? players - shown : 0;
  return missing + (result.value("labels_ok", false) ? 0 : 1);
}

// The steady clock counts in whole ticks, so a fractional number of seconds needs the explicit
// cast, which cuts off what is below one tick.
Clock::duration Seconds(double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); }

// A figure with `digits` decimals, as the summary prints it.
std::string Fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// What the rounds add up to.
struct SoakTally {
  // The two race counts go up once per client, not once per room: a room of 4 adds 4 to
  // racesStarted. peersSameArrivals counts clients as well, while roomsAgreeing and roomsRun count
  // rooms.
  int rounds = 0, racesFinished = 0, racesStarted = 0, roomsAgreeing = 0, roomsRun = 0, peersSameArrivals = 0;
  int reliableLost = 0, outOfOrder = 0, failures = 0;
  std::vector<int> rttP99;
  // A client that gave no result fails the run through the last comparison, even when it reported
  // no failure itself. Disagreement about arrivals is printed but does not enter here.
  bool ok() const { return reliableLost == 0 && outOfOrder == 0 && failures == 0 && racesFinished == racesStarted; }
};

// The state the steps share.
struct SoakRun {
  // The options, the program path and the streams are kept as references, so the caller's objects
  // must outlive the run.
  SoakRun(const AppOptions& o, const SoakOptions& s, const std::string& program, std::ostream& o1, std::ostream& e1)
      : opt(o), soak(s), self(program), out(o1), err(e1) {}
  const AppOptions& opt;
  const SoakOptions& soak;
  const std::string& self;
  std::ostream& out;
  std::ostream& err;
  // Stays empty until the directory exists; Stop() and the exit code of RunSoak() both depend on
  // that.
  std::string work;
  std::unique_ptr<ServerChild> server;
  LossyRelay relay;
  std::uint64_t memStartKiB = 0;
  double cpuStart = 0;
  Clock::time_point wallStart;
  SoakTally tally;
  std::string error;

  bool Start();
  bool RunRound(int round);
  void Tally(int round, const std::vector<std::vector<std::unique_ptr<ClientChild>>>& rooms);
  void Summarize();
  void Stop();
};

// Brings up the directory, the server and the relay in that order, since the server is handed the
// directory and the relay the server's port. On failure it returns false with the error set and
// leaves what it already started for Stop() to take down.
bool SoakRun::Start() {
  std::string tmpl = (fs::temp_directory_path() / "partyrace-soak-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in place, so it needs a buffer of its
  // own, and work is set only once the call has succeeded.
  if (!mkdtemp(tmpl.data())) return error = "cannot make a working directory", false;
  work = tmpl;
  server = StartServer(self, work, ServerArgsForPace(soak.speed), error);
  if (!server) return false;
  RelaySettings rs;
  rs.loss = soak.loss;
  rs.delayMs = soak.delayMs;
  rs.jitterMs = soak.jitterMs;
  rs.seed = opt.seed;
  if (!relay.Start(server->port, rs, error)) return false;
  // A negative core number means no pinning. When the pinning fails the run goes on with a
  // warning, because only the measured figures depend on it.
  if (soak.serverCore >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(soak.serverCore, &set);
    if (sched_setaffinity(server->process.pid(), sizeof set, &set) != 0)
      err << "partyrace soak: cannot pin the server to core " << soak.serverCore << "\n";
  }
  // The baselines are taken once the server is up, so its start-up CPU time stays out of the share
  // that Summarize() works out.
  memStartKiB = ProcessRssBytes(server->process.pid()) / 1024;
  cpuStart = ProcessCpuSeconds(server->process.pid());
  wallStart = Clock::now();
  if (!opt.json)
    out << "soak: server " << server->address << ", clients through a relay on 127.0.0.1:" << relay.port() << " ("
        << Fixed(soak.loss * 100, 1) << "% loss each way, " << soak.delayMs << " +/- " << soak.jitterMs << " ms)\n"
        << std::flush;
  return true;
}

// One round: each room's first client makes it, the others join it, all race to the end.
bool SoakRun::RunRound(int round) {
  // The stream writes the number in its short form, 2.5 and not the 2.500000 that std::to_string
  // would give.
  std::ostringstream speed;
  speed << soak.speed;
  // The rooms own the clients, seat 0 being the one that creates the room. The flat list beside
  // them holds bare pointers for waiting and signalling, valid only while this round's rooms
  // exist.
  std::vector<std::vector<std::unique_ptr<ClientChild>>> rooms(static_cast<std::size_t>(soak.rooms));
  std::vector<ClientChild*> everyone;
  auto start = [&](int r, int seat, std::vector<std::string> extra) {
    extra.insert(extra.end(), {"--speed", speed.str()});
    // Round, room and seat together tell the clients of a run apart: the tag for the first room of
    // round 3 is "-r3-0".
    const std::string tag = "-r" + std::to_string(round) + "-" + std::to_string(r);
    // Clients get the relay's port, not the server's, so their traffic meets the loss and delay.
    // The seed moves by 100 each round: with a base of 7, round 3 passes 307.
    auto c = StartClient(self, opt.contentDir, relay.port(),
                         PeerArgs(work, seat, opt.seed + 100u * static_cast<unsigned>(round), extra, tag), work, error);
    if (!c) return false;
    everyone.push_back(c.get());
    rooms[static_cast<std::size_t>(r)].push_back(std::move(c));
    return true;
  };
  // The round is part of the name, so a joining client cannot mean a room of an earlier round.
  // Rooms count from 1 here but from 0 in the tag.
  auto roomName = [&](int r) { return "Soak " + std::to_string(round) + "-" + std::to_string(r + 1); };
  bool ok = true;
  for (int r = 0; r < soak.rooms && ok; ++r) ok = start(r, 0, {"--create", roomName(r)});
  // The others may join only once the rooms exist. A creator that has already ended counts as
  // settled too, so that it does not hold up the wait for the full 30 seconds.
  ok = ok && WaitClients(everyone, [&] {
    for (auto& room : rooms)
      if (!room[0]->First("joined") && room[0]->process.running()) return false;
    return true;
  }, Clock::now() + std::chrono::seconds(30), server.get());
  for (int r = 0; r < soak.rooms && ok; ++r)
    for (int seat = 1; seat < soak.clients && ok; ++seat) ok = start(r, seat, {"--join", roomName(r)});
  if (!ok) {
    err << "partyrace soak: round " << round << ": " << (error.empty() ? "a room was not made" : error) << "\n";
    ++tally.failures;
    return false;
  }
  // The time allowed shrinks with the speed, plus a fixed minute: 660 s at speed 1, 120 s at speed
  // 10. The answer is not needed, since a client still running has no result and is tallied as not
  // finished.
  WaitClients(everyone, [&] {
    return std::none_of(everyone.begin(), everyone.end(), [](ClientChild* c) { return c->process.running(); });
  }, Clock::now() + Seconds(600.0 / soak.speed + 60), server.get());
  Tally(round, rooms);
  // Clients that outlived the wait are killed only after the tally has read what they reported.
  for (ClientChild* c : everyone) c->process.Signal(SIGKILL);
  return true;
}

void SoakRun::Tally(int round, const std::vector<std::vector<std::unique_ptr<ClientChild>>>& rooms) {
  for (const auto& room : rooms) {
    std::vector<ClientChild*> peers;
    for (const auto& c : room) peers.push_back(c.get());
    const RoomOutcome o = CompareRoom(peers);
    ++tally.roomsRun;
    tally.roomsAgreeing += o.sameArrivals ? 1 : 0;  // the same order too
    for (ClientChild* c : peers) {
      // Counted before the result is looked for, so a client that crashed or hung leaves started
      // above finished.
      ++tally.racesStarted;
      if (c->First("failed")) ++tally.failures;
      const nlohmann::json* result = c->First("result");
      if (!result) continue;
      ++tally.racesFinished;
      tally.reliableLost += CountRigsWrong(*result, static_cast<int>(peers.size()));
      tally.outOfOrder += result->value("clock_back", 0);
      // The round trip is optional in a result; a client without one is left out of the median
      // instead of counting as 0.
      if (result->contains("rtt_p99_ms")) tally.rttP99.push_back((*result)["rtt_p99_ms"].get<int>());
    }
    // The agreement is a property of the whole room, so either all of its peers are added or none.
    if (o.sameArrivers) tally.peersSameArrivals += static_cast<int>(peers.size());
    if (opt.json) continue;
    out << "round " << round << ":\n";
    PrintRoom(out, peers, o);
    out << std::flush;
  }
}

void SoakRun::Summarize() {
  // The server must still be running here: its memory and CPU time come from /proc, where the
  // entry goes away with the process.
  const std::uint64_t memEndKiB = ProcessRssBytes(server->process.pid()) / 1024;
  const double cpuUsed = ProcessCpuSeconds(server->process.pid()) - cpuStart;
  const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
  // For example, 6 s of CPU time in 60 s of wall time is 10 percent.
  const double cpuShare = wall > 0 ? 100 * cpuUsed / wall : 0;
  std::vector<int>& rtt = tally.rttP99;
  // Both the median and the worst figure below are read by position, so they need the sorted
  // order. With an even count the upper middle is taken: 10, 20, 30, 40 gives 30.
  std::sort(rtt.begin(), rtt.end());
  const SoakTally& t = tally;
  if (opt.json) {
    nlohmann::json j = {{"rounds", t.rounds},
                        {"rooms", soak.rooms},
                        {"clients", soak.clients},
                        {"races_started", t.racesStarted},
                        {"races_finished", t.racesFinished},
                        {"peers_same_arrivals", t.peersSameArrivals},
                        {"rooms_same_order", t.roomsAgreeing},
                        {"rooms_run", t.roomsRun},
                        {"reliable_lost", t.reliableLost},
                        {"out_of_order", t.outOfOrder},
                        {"client_failures", t.failures},
                        {"relay_forwarded", relay.forwarded()},
                        {"relay_dropped", relay.dropped()},
                        {"server_kib_start", memStartKiB},
                        {"server_kib_end", memEndKiB},
                        {"server_cpu_s", std::round(cpuUsed * 100) / 100},
                        {"wall_s", std::round(wall * 10) / 10},
                        {"server_cpu_percent", std::round(cpuShare * 10) / 10},
                        {"ok", t.ok()}};
    if (!rtt.empty()) {
      j["rtt_p99_ms_median"] = rtt[rtt.size() / 2];
      j["rtt_p99_ms_worst"] = rtt.back();
    }
    out << j.dump() << "\n";
    return;
  }
  out << "soak summary: " << t.rounds << " round(s) of " << soak.rooms << " room(s) of " << soak.clients << "\n"
      << "  races finished: " << t.racesFinished << " of " << t.racesStarted << "\n"
      << "  peers that saw the same arrivals as their room: " << t.peersSameArrivals << " of " << t.racesStarted
      << " (rooms whose peers also saw them in the same order: " << t.roomsAgreeing << " of " << t.roomsRun << ")\n"
      << "  reliable messages lost: " << t.reliableLost << "\n"
      << "  stream updates applied out of order: " << t.outOfOrder << "\n"
      << "  client failures: " << t.failures << "\n"
      << "  relay: " << relay.forwarded() << " datagrams forwarded, " << relay.dropped() << " dropped\n"
      << "  server memory: " << memStartKiB << " KiB at the start, " << memEndKiB << " KiB at the end\n"
      << "  server CPU: " << Fixed(cpuUsed, 2) << " s in " << Fixed(wall, 1) << " s (" << Fixed(cpuShare, 1)
      << "% of one core)\n"
      << "  round trip to the server (ENet), p99 per client: "
      << (rtt.empty() ? std::string("none")
                      : "median " + std::to_string(rtt[rtt.size() / 2]) + " ms, worst " + std::to_string(rtt.back()) +
                            " ms")
      << "\n";
}

// Also runs after a Start() that failed half way, so the server may be null and the directory
// unset. The server gets 5 seconds to end on SIGTERM before it is killed.
void SoakRun::Stop() {
  relay.Stop();
  if (server) {
    server->process.Signal(SIGTERM);
    if (!server->process.WaitExit(Clock::now() + std::chrono::seconds(5))) server->process.Signal(SIGKILL);
  }
  // With an error code a directory that cannot be removed does not throw, and the exit code stays
  // that of the run.
  std::error_code ec;
  if (!work.empty()) fs::remove_all(work, ec);
}

}  // namespace

int RunSoak(const AppOptions& opt, const SoakOptions& soak, const std::string& self, std::ostream& out,
            std::ostream& err) {
  SoakRun run(opt, soak, self, out, err);
  if (!run.Start()) {
    err << "partyrace soak: " << run.error << "\n";
    run.Stop();
    // Exit code 2 means that not even the working directory could be made; 1 means that the server
    // or the relay did not start.
    return run.work.empty() ? 2 : 1;
  }
  const auto end = Clock::now() + Seconds(soak.minutes * 60);
  // The time is checked only between rounds, so a round begun just before the end still runs out.
  // The counter goes up before the round, so a failed round is included in it.
  while (Clock::now() < end && run.RunRound(++run.tally.rounds)) {
  }
  // The traffic ends before the totals are read, while the server stays up for its last figures.
  // Stop() stops the relay again, so a second stop has to remain harmless.
  run.relay.Stop();
  run.Summarize();
  run.Stop();
  return run.tally.ok() ? 0 : 1;
}

}  // namespace pr
