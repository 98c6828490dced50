// The shared room directory under a room load, on a redis-server of its own (127.0.0.1, a
// free port, stopped by its pid): P room cores in this process, each with its own Redis
// directory, hold R rooms of N players; players leave and others take their seats at a given
// rate. Prints Redis's commands per second and per room-minute, Redis's CPU, how long a
// directory call takes on the core's thread, and, for comparison, one synchronous round trip
// to Redis (what the loop would wait per call without the directory's thread).
//
//   bench_directory                                  3 cores, 1000 rooms each, 8 players
//   bench_directory --servers 3 --rooms 1000 --churn 0.1 --seconds 10
#include <CLI/CLI.hpp>
#include <hiredis/hiredis.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/process/ChildProcess.h"
#include "platform/net/redis/RedisDirectory.h"
#include "platform/net/server/RoomCore.h"

namespace {

using namespace pr;
using namespace pr::server;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Quiet : CoreOutput {
  void Send(std::span<const ConnId>, const ServerMessage&) override {}
  void Close(ConnId) override {}
  void Log(const std::string&) override {}
};

// One figure of INFO (a number), or -1.
double Info(redisContext* c, const char* section, const std::string& field) {
  auto* r = static_cast<redisReply*>(redisCommand(c, "INFO %s", section));
  double v = -1;
  if (r && r->type == REDIS_REPLY_STRING) {
    const std::string text(r->str, r->len);
    const auto at = text.find(field + ":");
    if (at != std::string::npos) v = std::stod(text.substr(at + field.size() + 1));
  }
  if (r) freeReplyObject(r);
  return v;
}

struct Server {
  Quiet out;
  std::unique_ptr<RoomCore> core;
  std::vector<std::vector<ConnId>> seats;  // per room, its players' connections
  double callSeconds = 0;                  // on the core's thread, in core calls
  std::uint64_t calls = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int servers = 3, rooms = 1000, players = 8;
  double churn = 0.1, seconds = 10, lease = 5;
  CLI::App app{"The shared room directory's cost on a redis-server of its own"};
  app.add_option("--servers", servers, "room cores, each with its own directory")->check(CLI::Range(1, 16));
  app.add_option("--rooms", rooms, "rooms per core")->check(CLI::Range(1, 20000));
  app.add_option("--players", players, "players per room")->check(CLI::Range(1, 64));
  app.add_option("--churn", churn, "seat changes per room per second (a player leaves, another comes)")
      ->check(CLI::Range(0.0, 100.0));
  app.add_option("--seconds", seconds, "measured window")->check(CLI::Range(1.0, 600.0));
  app.add_option("--lease", lease, "lease seconds of every directory")->check(CLI::Range(1.0, 600.0));
  CLI11_PARSE(app, argc, argv);

  std::string redisBin;
  for (const char* p : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"})
    if (std::filesystem::exists(p)) redisBin = p;
  if (redisBin.empty()) {
    std::fprintf(stderr, "redis-server is not installed\n");
    return 2;
  }
  const int port = FreeTcpPort();
  ChildProcess redis;
  std::string error;
  if (!redis.Start({redisBin, "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "", "--appendonly",
                    "no", "--loglevel", "warning"},
                   "/dev/null", error)) {
    std::fprintf(stderr, "redis-server: %s\n", error.c_str());
    return 2;
  }
  redisContext* probe = nullptr;
  for (int i = 0; i < 250 && (!probe || probe->err); ++i) {
    if (probe) redisFree(probe);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    probe = redisConnect("127.0.0.1", port);
  }
  if (!probe || probe->err) {
    std::fprintf(stderr, "redis-server did not answer on port %d\n", port);
    return 2;
  }

  // What the loop would wait per call with a synchronous client: one round trip.
  const int trips = 2000;
  auto t0 = Clock::now();
  for (int i = 0; i < trips; ++i) {
    auto* r = static_cast<redisReply*>(redisCommand(probe, "HSET bench:x f %d", i));
    if (r) freeReplyObject(r);
  }
  const double roundTripUs = Seconds(Clock::now() - t0) / trips * 1e6;

  struct Run {
    double fillSeconds = 0, fillCallUs = 0, churnCallUs = 0, window = 0;
    std::uint64_t churnCalls = 0;
    double commands = 0, cpu = 0;
  };
  // The same rooms and the same seat changes, on the in-process directory (each core alone)
  // or on Redis; what the core's thread spends per call is compared between the two.
  auto measure = [&](bool onRedis) -> Run {
    Run out;
    std::vector<std::unique_ptr<Server>> fleet;
    for (int s = 0; s < servers; ++s) {
      std::unique_ptr<RoomDirectory> dir;
      CoreSettings cs;
      cs.location = "s" + std::to_string(s);
      cs.messagesPerSecond = 0;
      cs.maxRooms = rooms + 16;
      if (onRedis) {
        RedisDirectorySettings d;
        d.url = "redis://127.0.0.1:" + std::to_string(port);
        d.prefix = "bench";
        d.serverId = cs.location;
        d.publicAddress = "127.0.0.1:" + std::to_string(7000 + s);
        d.leaseSeconds = lease;
        dir = RedisDirectory::Open(d, error);
        if (!dir) {
          std::fprintf(stderr, "%s\n", error.c_str());
          std::exit(2);
        }
      }
      auto srv = std::make_unique<Server>();
      srv->core = std::make_unique<RoomCore>(cs, srv->out, std::move(dir));
      fleet.push_back(std::move(srv));
    }
    auto pollAll = [&] {
      for (auto& s : fleet) s->core->PollDirectory();
    };
    auto call = [](Server& s, const std::function<void()>& f) {
      const auto t = Clock::now();
      f();
      s.callSeconds += Seconds(Clock::now() - t);
      ++s.calls;
    };
    const auto fillStart = Clock::now();
    for (int s = 0; s < servers; ++s) {
      Server& srv = *fleet[static_cast<std::size_t>(s)];
      srv.seats.resize(static_cast<std::size_t>(rooms));
      for (int r = 0; r < rooms; ++r) {
        const std::string name = "s" + std::to_string(s) + " room " + std::to_string(r);
        for (int p = 0; p < players; ++p) {
          const ConnId c = srv.core->Opened();
          srv.core->Receive(c, Hello{kProtocolVersion, "", "p"});
          if (p == 0) call(srv, [&] { srv.core->Receive(c, CreateRoomRequest{name, players, true, true}); });
          srv.seats[static_cast<std::size_t>(r)].push_back(c);
        }
      }
    }
    // The claims come back through the directories; then the other seats are taken.
    for (int spin = 0; spin < 20000; ++spin) {
      pollAll();
      std::size_t made = 0;
      for (auto& s : fleet) made += s->core->RoomCount();
      if (made == static_cast<std::size_t>(servers * rooms)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int s = 0; s < servers; ++s) {
      Server& srv = *fleet[static_cast<std::size_t>(s)];
      for (int r = 0; r < rooms; ++r) {
        const std::string name = "s" + std::to_string(s) + " room " + std::to_string(r);
        for (int p = 1; p < players; ++p) {
          const ConnId c = srv.seats[static_cast<std::size_t>(r)][static_cast<std::size_t>(p)];
          call(srv, [&] { srv.core->Receive(c, JoinRoomRequest{name}); });
        }
      }
    }
    // Until every core sees every room (of the others too, on Redis).
    const std::size_t all = onRedis ? static_cast<std::size_t>(servers * rooms) : static_cast<std::size_t>(rooms);
    for (int spin = 0; spin < 30000; ++spin) {
      pollAll();
      bool done = true;
      for (auto& s : fleet) done = done && s->core->ListedRooms().size() == all;
      if (done) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    out.fillSeconds = Seconds(Clock::now() - fillStart);
    std::uint64_t fillCalls = 0;
    double fillCallSeconds = 0;
    for (auto& s : fleet) fillCalls += s->calls, fillCallSeconds += s->callSeconds, s->calls = 0, s->callSeconds = 0;
    out.fillCallUs = fillCalls ? fillCallSeconds / double(fillCalls) * 1e6 : 0;

    // The window: seats change at the churn rate, each a leave and a join (two listing changes).
    const double cmd0 = Info(probe, "stats", "total_commands_processed");
    const double cpu0 = Info(probe, "cpu", "used_cpu_sys") + Info(probe, "cpu", "used_cpu_user");
    std::mt19937 rng(1);
    const double changesPerSecond = churn * servers * rooms;
    const auto start = Clock::now();
    std::uint64_t changes = 0;
    while (Seconds(Clock::now() - start) < seconds) {
      const double now = Seconds(Clock::now() - start);
      while (players > 1 && double(changes) < now * changesPerSecond) {
        const std::size_t s = rng() % fleet.size();
        Server& srv = *fleet[s];
        const std::size_t r = rng() % srv.seats.size();
        const std::size_t i = 1 + rng() % (srv.seats[r].size() - 1);
        const std::string name = "s" + std::to_string(s) + " room " + std::to_string(r);
        const ConnId leaving = srv.seats[r][i];
        call(srv, [&] { srv.core->Receive(leaving, LeaveRoomRequest{}); });
        const ConnId coming = srv.core->Opened();
        srv.core->Receive(coming, Hello{kProtocolVersion, "", "p"});
        call(srv, [&] { srv.core->Receive(coming, JoinRoomRequest{name}); });
        srv.seats[r][i] = coming;
        ++changes;
      }
      pollAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    out.window = Seconds(Clock::now() - start);
    out.commands = Info(probe, "stats", "total_commands_processed") - cmd0;
    out.cpu = Info(probe, "cpu", "used_cpu_sys") + Info(probe, "cpu", "used_cpu_user") - cpu0;
    double callSeconds = 0;
    for (auto& s : fleet) out.churnCalls += s->calls, callSeconds += s->callSeconds;
    out.churnCallUs = out.churnCalls ? callSeconds / double(out.churnCalls) * 1e6 : 0;
    return out;
  };

  const Run local = measure(false);
  const Run shared = measure(true);
  const double cmdPerSec = shared.commands / shared.window;
  std::printf("# %d cores x %d rooms of %d players on one redis-server; seat changes %.2f/s per room; lease %.0f s; "
              "window %.1f s\n",
              servers, rooms, players, churn, lease, shared.window);
  std::printf("fill: %d rooms made and filled, every core sees all of them, in %.2f s (in-process directory: %.2f s)\n",
              servers * rooms, shared.fillSeconds, local.fillSeconds);
  std::printf("redis: %.0f commands/s, %.1f commands per room-minute, cpu %.1f%% of a core\n", cmdPerSec,
              cmdPerSec * 60 / (servers * rooms), 100 * shared.cpu / shared.window);
  std::printf("core thread per room call: fill %.2f us (in-process directory %.2f us); seat changes %.2f us "
              "(in-process %.2f us, %llu calls); one synchronous round trip to redis: %.1f us\n",
              shared.fillCallUs, local.fillCallUs, shared.churnCallUs, local.churnCallUs,
              static_cast<unsigned long long>(shared.churnCalls), roundTripUs);
  redisFree(probe);
  redis.Signal(SIGKILL);
  redis.WaitExit(Clock::now() + std::chrono::seconds(5));
  return 0;
}
