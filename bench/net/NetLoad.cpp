// Load run for the room server: N rooms of 8 players on 127.0.0.1, every player writing a
// view stream at 20 updates per second, against a server process pinned to one core.
// Prints, per room count and server, the messages in and out per second, the server's CPU,
// the delivery latency from send to every receiver, and the server's resident memory.
//
//   bench_net_load                       the curve for 10, 50, 100, 140, 200 rooms
//   bench_net_load --rooms 140 --seconds 10
#include <CLI/CLI.hpp>

#include <signal.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/FanoutBaseline.h"
#include "net/LoadClients.h"
#include "net/OwnNetwork.h"
#include "net/RedisInfo.h"
#ifdef PR_LOAD_ROOM_SERVER
#include "net/RoomProtocol.h"
#endif
#include "net/ServerProcess.h"

namespace pr::load {
namespace {

// Set from the signal handler in the forked baseline process and handed to RunFanoutServer as its
// stop flag, so the handler does no more than one atomic store.
std::atomic<bool> gStop{false};
void OnTerm(int) { gStop = true; }

// The baseline server's process body: binds 127.0.0.1:0, reports the port, relays. Past
// what one ENet host holds, several share the port, planned 7/8 full as the room server's.
int ServeBaseline(int reportFd, double maxSeconds, uint32_t players) {
  struct sigaction sa {};
  sa.sa_handler = OnTerm;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  if (enet_initialize() != 0) return 2;
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = 0;
  const uint32_t planned = ENET_PROTOCOL_MAXIMUM_PEER_ID * 7 / 8;
  const uint32_t count = players <= ENET_PROTOCOL_MAXIMUM_PEER_ID ? 1 : (players + planned - 1) / planned;
  std::vector<ENetHost*> hosts;
  for (uint32_t i = 0; i < count; ++i) {
    ENetHost* host = enet_host_create(count == 1 ? &address : nullptr, ENET_PROTOCOL_MAXIMUM_PEER_ID, 2, 0, 0);
    if (!host) return 2;
    hosts.push_back(host);
    if (count > 1) {
      const int on = 1;
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = address.host;
      sa.sin_port = htons(address.port);
      if (setsockopt(host->socket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
          bind(host->socket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return 2;
      ENetAddress bound{};
      if (enet_socket_get_address(host->socket, &bound) == 0) address.port = bound.port;
      host->address = address;
    }
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 8 << 20);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 8 << 20);
  }
  uint16_t port = hosts.front()->address.port;
  if (write(reportFd, &port, sizeof port) != sizeof port) return 2;
  close(reportFd);
  RunFanoutServer(hosts, gStop, NowNs() + int64_t(maxSeconds * 1e9));
  for (ENetHost* host : hosts) enet_host_destroy(host);
  enet_deinitialize();
  return 0;
}

// A process's user and system CPU seconds (/proc/<pid>/stat, in clock ticks).
struct UserSys {
  double user = 0, sys = 0;
};
UserSys ProcessUserSys(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  UserSys t;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return t;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) t.user = std::stod(field) / double(sysconf(_SC_CLK_TCK));
    if (i == 15) t.sys = std::stod(field) / double(sysconf(_SC_CLK_TCK));
  }
  return t;
}

// One core's time by kind (/proc/stat), in seconds: softirq time the kernel tells apart,
// and all busy time, whoever ran.
struct CoreTimes {
  double softirq = 0, busy = 0;
};
CoreTimes CoreTimesOf(int core) {
  CoreTimes t;
  std::ifstream stat("/proc/stat");
  std::string name = "cpu" + std::to_string(core), line;
  while (std::getline(stat, line)) {
    std::istringstream in(line);
    std::string label;
    in >> label;
    if (label != name) continue;
    double v[8] = {};
    for (double& x : v) in >> x;
    const double tick = double(sysconf(_SC_CLK_TCK));
    // user nice system idle iowait irq softirq steal
    t.softirq = v[6] / tick;
    t.busy = (v[0] + v[1] + v[2] + v[5] + v[6] + v[7]) / tick;
    break;
  }
  return t;
}

struct Point {
  std::string server;
  uint32_t rooms = 0;
  LoadResult load;
  double cpuSeconds = 0;
  UserSys userSys;    // of the server over the window
  CoreTimes coreTimes;  // of the server's core over the window
  uint32_t threads = 0;
  std::optional<RedisLoad> redis;  // what the shared directory's Redis did over the window
  std::string redisError;
  uint64_t rssBytes = 0;
  uint64_t idleRssBytes = 0;  // before any player came
  uint64_t fullRssBytes = 0;  // every room full, caches full
  std::string error;
  std::string serverSays;
  double inPerSec() const { return double(load.sent) / load.windowSeconds; }
  // With the defaults, 140 rooms offer 140 * 8 * 20 = 22,400 view updates per second; if each
  // reaches the seven others in its room, that is 156,800 deliveries per second.
  double outPerSec() const { return double(load.received) / load.windowSeconds; }
  // 1.5 CPU seconds in a 3 s window give 0.5, printed as 50%. As the server is pinned to one core,
  // 100% means that core is full.
  double cpuShare() const { return cpuSeconds / load.windowSeconds; }
  // Server CPU per message it delivered, the figure the ratio compares.
  double cpuPerOutUs() const { return load.received ? cpuSeconds * 1e6 / double(load.received) : 0; }
};

struct Config {
  std::vector<uint32_t> rooms{10, 50, 100, 140, 200};
#ifdef PR_LOAD_ROOM_SERVER
  std::string servers = "room,baseline";
#else
  std::string servers = "baseline";
#endif
  double seconds = 3;
  double warmup = 1;
  double rate = 20;
  double callEvery = 3;
  uint32_t threads = 6;
  uint32_t playersPerSocket = 64;
  int serverCore = -1;
  std::vector<int> clientCores;
  uint32_t players = 8;
  double goalP99Ms = 20;
  std::string partyrace;
  std::string gameVersion = "2.2.4";
  uint32_t fillCalls = 127;
  double fillRate = 20;
  std::vector<uint32_t> memoryRooms{10, 20};
  int nice = 0;
  double batchMs = 0;
  std::string directory;  // the room server's shared directory (partyrace server --directory)
  bool netns = false;     // run in a network namespace of its own
  std::vector<int> rpsCores;  // there: steer lo's receive work to these (default: the client cores)
  bool noRps = false;
};

// If the link cannot be read the bare name is returned. SpawnServer starts it with execv, which
// does not search PATH, so that name is then relative to the working directory.
std::string DefaultPartyrace() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "partyrace";
  // build/bench/net/bench_net_load -> build/src/app/partyrace
  return (exe.parent_path().parent_path().parent_path() / "src" / "app" / "partyrace").string();
}

// The room server keeps its last sixteenth of slots for newcomers: a connection that takes
// one sends away the one longest in no room, which in a crowd joining at once is a player
// of the run. Room enough that every player fits below them, and a little more.
uint32_t MaxConnectionsFor(uint32_t players) { return players + players / 15 + 64; }

Point Measure(const std::string& kind, uint32_t rooms, const Config& c,
              const std::vector<int>& clientCores, bool fill = false) {
  Point point;
  point.server = kind;
  point.rooms = rooms;
  const double budget = 60 + c.warmup + c.seconds;
  ServerProcess server;
  std::unique_ptr<LoadProtocol> protocol;
  if (kind == "baseline") {
    server = ForkServer(c.serverCore, budget,
                        [&](uint16_t*, int fd) { return ServeBaseline(fd, budget, rooms * c.players); });
    protocol = std::make_unique<FanoutProtocol>();
#ifdef PR_LOAD_ROOM_SERVER
  } else if (kind == "room") {
    std::vector<std::string> argv{c.partyrace, "server", "--bind", "127.0.0.1", "--port", "0", "--game-version",
                                  c.gameVersion, "--max-rooms", std::to_string(rooms + 16), "--max-players-per-room",
                                  std::to_string(c.players), "--max-connections-per-address", "0", "--batch-ms",
                                  std::to_string(c.batchMs), "--max-connections", std::to_string(MaxConnectionsFor(rooms * c.players))};
    if (!c.directory.empty()) {
      // A port of its own, so the directory has an address to give out.
      const std::string id = "load-" + std::to_string(getpid()) + "-" + std::to_string(rooms);
      const int port = FreeUdpPort();
      argv[5] = std::to_string(port);
      argv.insert(argv.end(), {"--directory", c.directory, "--server-id", id, "--directory-prefix", "load"});
    }
    server = SpawnServer(c.serverCore, argv, 20);
    // Rooms of their own: with a shared directory, names are claimed across the processes.
    protocol = std::make_unique<RoomProtocol>(c.gameVersion, "load-" + std::to_string(getpid()) + "-");
#endif
  } else {
    point.error = "unknown server kind '" + kind + "'";
    return point;
  }
  if (!server.ok()) {
    point.error = server.error;
    return point;
  }
  LoadOptions o;
  o.port = server.port;
  o.rooms = rooms;
  o.playersPerRoom = c.players;
  o.threads = c.threads;
  o.playersPerSocket = c.playersPerSocket;
  o.cores = clientCores;
  o.rate = c.rate;
  o.callEverySeconds = c.callEvery;
  o.warmupSeconds = c.warmup;
  o.measureSeconds = c.seconds;
  o.fillCalls = fill ? c.fillCalls : 0;
  o.fillRate = c.fillRate;
  point.idleRssBytes = ProcessRssBytes(server.pid);
  double cpu0 = 0;
  UserSys userSys0;
  CoreTimes core0;
  point.threads = c.threads;
  o.onCacheFilled = [&] { point.fullRssBytes = ProcessRssBytes(server.pid); };
  std::optional<RedisLoad> redis0;
  std::string redisError;
  o.onWindowStart = [&] {
    if (!c.directory.empty()) redis0 = QueryRedisLoad(c.directory, redisError);
    cpu0 = ProcessCpuSeconds(server.pid);
    userSys0 = ProcessUserSys(server.pid);
    core0 = CoreTimesOf(c.serverCore);
  };
  o.onWindowEnd = [&] {
    point.cpuSeconds = ProcessCpuSeconds(server.pid) - cpu0;
    const UserSys us = ProcessUserSys(server.pid);
    point.userSys = {us.user - userSys0.user, us.sys - userSys0.sys};
    const CoreTimes ct = CoreTimesOf(c.serverCore);
    point.coreTimes = {ct.softirq - core0.softirq, ct.busy - core0.busy};
    if (redis0)
      if (auto r = QueryRedisLoad(c.directory, redisError))
        point.redis = RedisLoad{r->commands - redis0->commands, r->cpuSeconds - redis0->cpuSeconds};
    point.redisError = redisError;
    point.rssBytes = ProcessRssBytes(server.pid);
  };
  point.load = RunLoad(*protocol, o);
  std::string how = StopServer(server);
  // The server's own count of what it took in and sent, beside what the players saw.
  if (server.log) {
    std::string log = server.log->Get();
    // Its last line may still be on the way through the pipe.
    for (const int64_t until = NowNs() + 1'000'000'000;
         log.find("stopped after ") == std::string::npos && NowNs() < until; log = server.log->Get())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto at = log.rfind("stopped after ");
    if (at != std::string::npos) point.serverSays = log.substr(at, log.find('\n', at) - at);
  }
  if (!point.load.ok) {
    point.error = point.load.error + " (server: " + how + ")";
    if (server.log) point.error += "\n  the server's last words:\n" + server.log->Get();
  }
  if (point.load.ok && point.load.lost)
    std::fprintf(stderr, "%s, %u rooms: %llu players lost, the first: %s\n", kind.c_str(), rooms,
                 static_cast<unsigned long long>(point.load.lost), point.load.lostWhy.c_str());
  if (point.load.ok && point.load.refused)
    std::fprintf(stderr, "%s, %u rooms: %llu refusals, the last: %s\n", kind.c_str(), rooms,
                 static_cast<unsigned long long>(point.load.refused), point.load.lastRefusal.c_str());
  return point;
}

// Column widths must match the row format in PrintPoint, where a percent sign takes one place:
// %8.2f%% fills the 9 of "delivered" and %6.1f%% the 7 of "cpu".
void PrintHeader() {
  std::printf("%-10s %6s %8s %10s %10s %9s %7s %8s %8s %8s %9s %9s %9s\n", "server", "rooms",
              "players", "in/s", "out/s", "delivered", "cpu", "p50 ms", "p99 ms", "max ms",
              "us/out", "rss MiB", "KiB/room");
}

void PrintPoint(const Point& p, uint32_t players) {
  if (!p.error.empty()) {
    std::printf("%-10s %6u  failed: %s\n", p.server.c_str(), p.rooms, p.error.c_str());
    return;
  }
  const double delivered =
      p.load.expected ? 100.0 * double(p.load.received) / double(p.load.expected) : 0;
  std::string perRoom = "-";
  if (p.fullRssBytes > p.idleRssBytes) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", double(p.fullRssBytes - p.idleRssBytes) / 1024.0 / p.rooms);
    perRoom = b;
  }
  std::printf("%-10s %6u %8u %10.0f %10.0f %8.2f%% %6.1f%% %8.3f %8.3f %8.3f %9.3f %9.1f %9s\n",
              p.server.c_str(), p.rooms, p.rooms * players, p.inPerSec(), p.outPerSec(), delivered,
              100 * p.cpuShare(), p.load.p50Ms, p.load.p99Ms, p.load.maxMs, p.cpuPerOutUs(),
              double(p.rssBytes) / (1 << 20), perRoom.c_str());
  std::printf("#   %s: every player in its room after %.2f s\n", p.server.c_str(), p.load.connectSeconds);
  // Where the server's core went, and whether the players kept up: their CPU and what
  // their sockets dropped.
  const double w = p.load.windowSeconds;
  std::printf("#   %s: server user %.1f%% sys %.1f%%; its core busy %.1f%% (softirq %.1f%%); clients %.1f%% of a core"
              " over %u threads, the busiest %.1f%%; drops: clients %llu, server %llu\n",
              p.server.c_str(), 100 * p.userSys.user / w, 100 * p.userSys.sys / w, 100 * p.coreTimes.busy / w,
              100 * p.coreTimes.softirq / w, 100 * p.load.clientCpuSeconds / w, p.threads,
              100 * p.load.busiestClientCpuSeconds / w, static_cast<unsigned long long>(p.load.clientDrops),
              static_cast<unsigned long long>(p.load.serverDrops));
  if (!p.redis && !p.redisError.empty()) std::printf("#   %s: no Redis figures: %s\n", p.server.c_str(), p.redisError.c_str());
  if (p.redis)
    std::printf("#   %s: the directory's Redis over the window (every process's load): %.0f commands/s, CPU %.1f%% of a core\n",
                p.server.c_str(), double(p.redis->commands) / w, 100 * p.redis->cpuSeconds / w);
  if (!p.serverSays.empty()) {
    unsigned long long in = 0, out = 0, datagrams = 0;
    // Sends per delivered message: what one datagram carries, on average, to one peer.
    if (std::sscanf(p.serverSays.c_str(), "stopped after %llu messages in, %llu out in %llu datagrams", &in, &out,
                    &datagrams) == 3 &&
        out > 0)
      std::printf("#   %s, server: %s (%.3f datagrams per message out)\n", p.server.c_str(), p.serverSays.c_str(),
                  double(datagrams) / double(out));
    else
      std::printf("#   %s, server: %s\n", p.server.c_str(), p.serverSays.c_str());
  }
  std::fflush(stdout);
}

// Cuts a comma-separated list and drops empty items: "room,,baseline" gives two names and an empty
// string gives none.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(',', start);
    if (end == std::string::npos) end = s.size();
    if (end > start) out.push_back(s.substr(start, end - start));
    // Moves past the comma. After the last item start becomes size + 1, which ends the loop; after
    // a trailing comma it equals size, and one more pass adds nothing.
    start = end + 1;
  }
  return out;
}

}  // namespace
}  // namespace pr::load

int main(int argc, char** argv) {
  using namespace pr::load;
  Config c;
  CLI::App app{"Room server load run on 127.0.0.1: rooms of players streaming views at a fixed rate"};
  std::string servers = c.servers;
  app.add_option("--rooms", c.rooms, "room counts of the curve")->delimiter(',');
  app.add_option("--server", servers, "servers to measure, comma-separated: baseline (plain ENet fan-out), room (partyrace server)");
  c.partyrace = DefaultPartyrace();
  app.add_option("--partyrace", c.partyrace, "the partyrace program whose server is measured");
  app.add_option("--game-version", c.gameVersion, "game version the players connect with");
  app.add_option("--fill-calls", c.fillCalls, "buffered calls per player that fill a room's cache for the memory figure");
  app.add_option("--fill-rate", c.fillRate, "buffered calls per second per player while filling");
  app.add_option("--memory-rooms", c.memoryRooms, "two room counts whose full-cache memory gives the cost of a room (empty: skip)")->delimiter(',');
  app.add_option("--seconds", c.seconds, "measured window per point")->check(CLI::Range(0.5, 600.0));
  app.add_option("--warmup", c.warmup, "seconds of streaming before the window")->check(CLI::Range(0.0, 60.0));
  app.add_option("--rate", c.rate, "view updates per second per player")->check(CLI::Range(1.0, 1000.0));
  app.add_option("--call-every", c.callEvery, "seconds between a player's buffered calls")->check(CLI::Range(0.1, 600.0));
  app.add_option("--players", c.players, "players per room")->check(CLI::Range(2, 64));
  app.add_option("--threads", c.threads, "client threads")->check(CLI::Range(1, 64));
  app.add_option("--players-per-socket", c.playersPerSocket, "players that share one client socket (one ENet host)")
      ->check(CLI::Range(1, 4095));
  app.add_option("--server-core", c.serverCore, "core the server is pinned to (default: the last allowed)");
  app.add_option("--client-cores", c.clientCores, "cores for the client threads (default: the ones below the server's)")->delimiter(',');
  app.add_option("--directory", c.directory,
                 "the room server joins this shared room directory (redis://HOST:PORT), as one of several processes");
  app.add_option("--batch-ms", c.batchMs, "the room server's pass interval (partyrace server --batch-ms)")
      ->check(CLI::Range(0.0, 100.0));
  app.add_flag("--netns", c.netns,
               "run in a network namespace of its own (root), with RPS on its lo steering the receive work of "
               "the players' sockets to their cores instead of the sending server's");
  app.add_option("--rps-cores", c.rpsCores, "with --netns: the cores lo's receive work goes to (default: the client cores)")
      ->delimiter(',');
  app.add_flag("--no-rps", c.noRps, "with --netns: leave RPS off, as on the machine's own loopback");
  app.add_option("--nice", c.nice, "scheduling niceness of the run (server and players); below 0 needs the right to raise priority")
      ->check(CLI::Range(-20, 19));
  CLI11_PARSE(app, argc, argv);
  if (c.netns && !c.directory.empty()) {
    std::fprintf(stderr, "--netns and --directory: the directory's server is outside the run's own network\n");
    return 2;
  }
  if (c.nice != 0) {
    // With autogrouped scheduling a niceness counts only inside the session, so the run
    // gets a session (and a scheduling group) of its own, which ends with it.
    std::fflush(stdout);
    const pid_t run = fork();
    if (run < 0) {
      std::fprintf(stderr, "fork: %s\n", std::strerror(errno));
      return 2;
    }
    if (run > 0) {
      int status = 0;
      while (waitpid(run, &status, 0) < 0 && errno == EINTR) {
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setsid();
    if (FILE* g = std::fopen("/proc/self/autogroup", "w")) {
      std::fprintf(g, "%d", c.nice);
      std::fclose(g);
    }
    if (setpriority(PRIO_PROCESS, 0, c.nice) != 0) {
      std::fprintf(stderr, "--nice %d: %s\n", c.nice, std::strerror(errno));
      return 2;
    }
  }
  // Both servers spread their connections over several ENet hosts on one port past 4095.
  const uint32_t maxRooms = 16 * 4095 / c.players;
  for (uint32_t r : c.rooms)
    if (r == 0 || r > maxRooms) {
      std::fprintf(stderr, "--rooms: %u is outside 1..%u (65520 players, %u players a room)\n", r, maxRooms,
                   c.players);
      return 2;
    }

  std::vector<int> allowed = AllowedCores();
  if (c.serverCore < 0 && !allowed.empty()) c.serverCore = allowed.back();
  std::vector<int> clientCores = c.clientCores;
  if (clientCores.empty())
    for (auto it = allowed.rbegin(); it != allowed.rend() && clientCores.size() < c.threads; ++it)
      if (*it != c.serverCore) clientCores.push_back(*it);
  std::string network = "the machine's loopback (a datagram's receive work runs on its sender's core)";
  if (c.netns) {
    const std::vector<int> rps = c.noRps ? std::vector<int>{} : (c.rpsCores.empty() ? clientCores : c.rpsCores);
    std::string error;
    if (!EnterOwnNetwork(rps, error)) {
      std::fprintf(stderr, "--netns: %s\n", error.c_str());
      return 2;
    }
    network = rps.empty() ? "a network namespace of its own, RPS off (receive work on the sender's core)"
                          : "a network namespace of its own, receive work on lo steered to cores " + CpuMaskText(rps) +
                                " (hex mask)";
  }
  if (enet_initialize() != 0) {
    std::fprintf(stderr, "enet_initialize failed\n");
    return 1;
  }
  double load[3] = {0, 0, 0};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
    std::fclose(f);
  }
  std::string cores;
  for (int core : clientCores) cores += (cores.empty() ? "" : ",") + std::to_string(core);
  std::printf("# %u players per room, %.0f updates/s each, buffered call every %.1f s; "
              "window %.1f s after %.1f s warm-up\n",
              c.players, c.rate, c.callEvery, c.seconds, c.warmup);
  std::printf("# server pinned to core %d; %u client threads on cores %s; %zu cores; nice %d; load %.2f %.2f %.2f\n",
              c.serverCore, c.threads, cores.c_str(), allowed.size(), c.nice, load[0], load[1], load[2]);
  std::printf("# network: %s\n", network.c_str());
  PrintHeader();
  std::vector<Point> points;
  bool failed = false;
  for (uint32_t rooms : c.rooms)
    for (const std::string& kind : Split(servers)) {
      points.push_back(Measure(kind, rooms, c, clientCores));
      PrintPoint(points.back(), c.players);
      failed |= !points.back().error.empty();
    }
  // The room server against the plain fan-out of the same run: CPU per delivered message
  // and p99, room count by room count; and the largest count that met the latency goal.
  auto find = [&](const std::string& kind, uint32_t rooms) -> const Point* {
    for (const Point& p : points)
      if (p.server == kind && p.rooms == rooms && p.error.empty()) return &p;
    return nullptr;
  };
  for (const std::string& kind : Split(servers)) {
    uint32_t best = 0;
    for (const Point& p : points)
      if (p.server == kind && p.error.empty() && p.load.p99Ms <= c.goalP99Ms &&
          p.load.received * 100 >= p.load.expected * 99)
        best = std::max(best, p.rooms);
    std::printf("# %s: largest room count with p99 <= %.0f ms and >= 99%% delivered: %u\n", kind.c_str(),
                c.goalP99Ms, best);
  }
  if (find("room", c.rooms.front()) && find("baseline", c.rooms.front())) {
    std::printf("# room server / baseline:");
    for (uint32_t rooms : c.rooms) {
      const Point* r = find("room", rooms);
      const Point* b = find("baseline", rooms);
      if (r && b && b->cpuPerOutUs() > 0 && b->load.p99Ms > 0)
        std::printf("  %u rooms: cpu/msg %.2fx, p99 %.2fx;", rooms, r->cpuPerOutUs() / b->cpuPerOutUs(),
                    r->load.p99Ms / b->load.p99Ms);
    }
    std::printf("\n");
  }
  // Memory: every room full and its cache of buffered calls full, at two room counts; the
  // difference over the rooms between them is what one more room costs.
  const bool room = servers.find("room") != std::string::npos;
  if (room && c.memoryRooms.size() == 2 && c.memoryRooms[1] > c.memoryRooms[0]) {
    std::printf("# memory: %u players per room, %u buffered calls each (%u per room), %.0f/s per player\n",
                c.players, c.fillCalls + 1, (c.fillCalls + 1) * c.players, c.fillRate);
    Point a = Measure("room", c.memoryRooms[0], c, clientCores, true);
    PrintPoint(a, c.players);
    Point b = Measure("room", c.memoryRooms[1], c, clientCores, true);
    PrintPoint(b, c.players);
    failed |= !a.error.empty() || !b.error.empty();
    if (a.error.empty() && b.error.empty()) {
      for (const Point* p : {&a, &b})
        std::printf("# %u rooms: %llu of %llu fill calls arrived at the other players\n", p->rooms,
                    static_cast<unsigned long long>(p->load.fillSeen),
                    static_cast<unsigned long long>(p->load.fillExpected));
      std::printf("server memory per room (8 players, full call cache): %.1f KiB  [(rss %u rooms - rss %u rooms) / %u]\n",
                  (double(b.fullRssBytes) - double(a.fullRssBytes)) / 1024.0 / double(b.rooms - a.rooms), b.rooms,
                  a.rooms, b.rooms - a.rooms);
    }
  }
  enet_deinitialize();
  return failed ? 1 : 0;
}
