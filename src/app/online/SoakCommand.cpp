#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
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

int CountRigsWrong(const nlohmann::json& result, int players) {
  // Every other player's name and skin arrive by reliable calls: a character whose label is
  // not its owner's name, or a character missing, means one was lost.
  const std::string rigs = result.value("rigs", std::string());
  const int shown = rigs.empty() ? 0 : 1 + static_cast<int>(std::count(rigs.begin(), rigs.end(), ','));
  const int missing = players > shown ? players - shown : 0;
  return missing + (result.value("labels_ok", false) ? 0 : 1);
}

}  // namespace

int RunSoak(const AppOptions& opt, const SoakOptions& soak, const std::string& self, std::ostream& out,
            std::ostream& err) {
  std::string tmpl = (fs::temp_directory_path() / "partyrace-soak-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    err << "partyrace soak: cannot make a working directory\n";
    return 2;
  }
  const std::string work = tmpl;
  std::string error;
  std::unique_ptr<ServerChild> server = StartServer(self, work, {}, error);
  if (!server) {
    err << "partyrace soak: " << error << "\n";
    return 1;
  }
  LossyRelay relay;
  RelaySettings rs;
  rs.loss = soak.loss;
  rs.delayMs = soak.delayMs;
  rs.jitterMs = soak.jitterMs;
  rs.seed = opt.seed;
  if (!relay.Start(server->port, rs, error)) {
    err << "partyrace soak: " << error << "\n";
    return 1;
  }
  if (soak.serverCore >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(soak.serverCore, &set);
    if (sched_setaffinity(server->process.pid(), sizeof set, &set) != 0)
      err << "partyrace soak: cannot pin the server to core " << soak.serverCore << "\n";
  }
  const std::uint64_t memStart = ProcessRssBytes(server->process.pid()) / 1024;
  const double cpuStart = ProcessCpuSeconds(server->process.pid());
  const auto wallStart = Clock::now();
  std::vector<int> rttP99;
  out << "soak: server " << server->address << ", clients through a relay on 127.0.0.1:" << relay.port() << " ("
      << soak.loss * 100 << "% loss each way, " << soak.delayMs << " +/- " << soak.jitterMs << " ms)\n"
      << std::flush;

  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(soak.minutes * 60));
  int round = 0, racesFinished = 0, racesStarted = 0, roomsAgreeing = 0, roomsRun = 0, peersSameArrivals = 0;
  int reliableLost = 0, outOfOrder = 0, failures = 0;
  std::ostringstream speed;
  speed << soak.speed;
  while (Clock::now() < end) {
    ++round;
    std::vector<std::vector<std::unique_ptr<ClientChild>>> rooms(static_cast<std::size_t>(soak.rooms));
    std::vector<ClientChild*> everyone;
    auto start = [&](int r, int seat, std::vector<std::string> extra) {
      extra.insert(extra.end(), {"--speed", speed.str()});
      const std::string tag = "-r" + std::to_string(round) + "-" + std::to_string(r);
      auto c = StartClient(self, opt.contentDir, relay.port(),
                           PeerArgs(work, seat, opt.seed + 100u * static_cast<unsigned>(round), extra, tag), work,
                           error);
      if (!c) return false;
      everyone.push_back(c.get());
      rooms[static_cast<std::size_t>(r)].push_back(std::move(c));
      return true;
    };
    auto roomName = [&](int r) { return "Soak " + std::to_string(round) + "-" + std::to_string(r + 1); };
    bool ok = true;
    for (int r = 0; r < soak.rooms && ok; ++r) ok = start(r, 0, {"--create", roomName(r)});
    ok = ok && WaitClients(everyone, [&] {
      for (auto& room : rooms)
        if (!room[0]->First("joined") && room[0]->process.running()) return false;
      return true;
    }, Clock::now() + std::chrono::seconds(30), server.get());
    for (int r = 0; r < soak.rooms && ok; ++r)
      for (int seat = 1; seat < soak.clients && ok; ++seat) ok = start(r, seat, {"--join", roomName(r)});
    if (!ok) {
      err << "partyrace soak: round " << round << ": " << (error.empty() ? "a room was not made" : error) << "\n";
      ++failures;
      break;
    }
    const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(600.0 / soak.speed + 60));
    WaitClients(everyone, [&] {
      return std::none_of(everyone.begin(), everyone.end(), [](ClientChild* c) { return c->process.running(); });
    }, Clock::now() + limit, server.get());
    for (auto& room : rooms) {
      std::vector<ClientChild*> peers;
      for (auto& c : room) peers.push_back(c.get());
      const RoomOutcome o = CompareRoom(peers);
      ++roomsRun;
      roomsAgreeing += o.sameArrivals ? 1 : 0;  // the same order too
      for (ClientChild* c : peers) {
        ++racesStarted;
        if (c->First("failed")) ++failures;
        const nlohmann::json* result = c->First("result");
        if (!result) continue;
        ++racesFinished;
        reliableLost += CountRigsWrong(*result, static_cast<int>(peers.size()));
        outOfOrder += result->value("clock_back", 0);
        if (result->contains("rtt_p99_ms")) rttP99.push_back((*result)["rtt_p99_ms"].get<int>());
      }
      if (o.sameArrivers) peersSameArrivals += static_cast<int>(peers.size());
      out << "round " << round << ":\n";
      PrintRoom(out, peers, o);
      out << std::flush;
    }
    for (ClientChild* c : everyone) c->process.Signal(SIGKILL);
  }
  const std::uint64_t memEnd = ProcessRssBytes(server->process.pid()) / 1024;
  const double cpuUsed = ProcessCpuSeconds(server->process.pid()) - cpuStart;
  const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
  std::sort(rttP99.begin(), rttP99.end());
  relay.Stop();
  out << "soak summary: " << round << " round(s) of " << soak.rooms << " room(s) of " << soak.clients << "\n"
      << "  races finished: " << racesFinished << " of " << racesStarted << "\n"
      << "  peers that saw the same arrivals as their room: " << peersSameArrivals << " of " << racesStarted
      << " (rooms whose peers also saw them in the same order: " << roomsAgreeing << " of " << roomsRun << ")\n"
      << "  reliable messages lost: " << reliableLost << "\n"
      << "  stream updates applied out of order: " << outOfOrder << "\n"
      << "  client failures: " << failures << "\n"
      << "  relay: " << relay.forwarded() << " datagrams forwarded, " << relay.dropped() << " dropped\n"
      << "  server memory: " << memStart << " KiB at the start, " << memEnd << " KiB at the end\n"
      << "  server CPU: " << cpuUsed << " s in " << wall << " s (" << (wall > 0 ? 100 * cpuUsed / wall : 0)
      << "% of one core)\n"
      << "  round trip to the server (ENet), p99 per client: "
      << (rttP99.empty() ? std::string("none") : "median " + std::to_string(rttP99[rttP99.size() / 2]) +
                                                      " ms, worst " + std::to_string(rttP99.back()) + " ms")
      << "\n";
  server->process.Signal(SIGTERM);
  if (!server->process.WaitExit(Clock::now() + std::chrono::seconds(5))) server->process.Signal(SIGKILL);
  std::error_code ec;
  fs::remove_all(work, ec);
  return reliableLost == 0 && outOfOrder == 0 && failures == 0 && racesFinished == racesStarted ? 0 : 1;
}

}  // namespace pr
