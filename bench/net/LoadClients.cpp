/*
 * Drives many simulated players against a server and measures delivery, latency, drops and CPU
 * time. RunLoad deals the players out to client threads, waits until each thread has its players
 * joined, then publishes the send schedule and the measuring window and raises `go`. Each
 * ClientThread sends views on a fixed timetable, services its own ENet hosts and keeps its own
 * statistics, which RunLoad merges after joining the threads. Shared carries the phase flags, the
 * times and the first error; a failure in one thread ends the run for the others too.
 */
#include "net/LoadClients.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <cmath>
#include <mutex>
#include <thread>

namespace pr::load {

// Affects the calling thread only; false means the kernel refused the core.
bool PinThisThread(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

namespace {

// RunLoad stores the times before it raises `go`, so a thread that has seen `go` reads the final
// schedule.
struct Shared {
  const LoadOptions* options = nullptr;
  LoadProtocol* protocol = nullptr;
  std::atomic<uint32_t> readyThreads{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> fill{false};
  std::atomic<uint32_t> filledThreads{0};
  std::atomic<int64_t> windowStartNs{0};
  std::atomic<int64_t> windowEndNs{0};
  std::atomic<int64_t> sendStartNs{0};
  std::mutex errorMutex;
  std::string error;
  std::vector<uint16_t> clientPorts;  // under errorMutex

  // The first error is kept, since later ones often follow from it. The text is stored before the
  // flag is raised.
  void Fail(std::string why) {
    std::lock_guard lock(errorMutex);
    if (error.empty()) error = std::move(why);
    failed = true;
  }
};

// Written by its own thread alone and read after the join, so it needs no lock.
struct ThreadStats {
  uint64_t sent = 0;
  uint64_t expected = 0;
  uint64_t received = 0;
  uint64_t calls = 0;
  uint64_t refused = 0;
  std::string lastRefusal;
  uint64_t fillExpected = 0, fillSeen = 0;
  uint64_t lost = 0;
  std::string lostWhy;
  std::vector<uint32_t> latencyUs;
  double cpuSeconds = 0;  // the thread's own, over the window
};

// Time asleep in ppoll doesn't count here, which makes the figure the real cost of the load.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

class ClientThread {
 public:
  ClientThread(Shared& shared, std::vector<Player> players, uint32_t index)
      : shared_(shared), players_(std::move(players)), index_(index) {}

  void Run() {
    const LoadOptions& o = *shared_.options;
    // Threads take the cores in turn: with 4 cores, thread 5 runs on the second one listed.
    if (!o.cores.empty()) PinThisThread(o.cores[index_ % o.cores.size()]);
    // Players share a socket only a few at a time: the kernel keeps all of one socket's
    // datagrams with one of the server's hosts on its port, as it would one player's.
    const size_t perSocket = std::max<size_t>(1, o.playersPerSocket);
    for (size_t first = 0; first < players_.size(); first += perSocket) {
      // The last socket takes the remainder: 10 players at 4 per socket give hosts for 4, 4 and 2.
      const size_t count = std::min(perSocket, players_.size() - first);
      ENetHost* host = enet_host_create(nullptr, count + 1, shared_.protocol->Channels(), 0, 0);
      if (!host) return Finish("client: enet_host_create failed");
      hosts_.push_back(host);
      enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 8 << 20);
      enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 8 << 20);
      fds_.push_back(pollfd{host->socket, POLLIN, 0});
      ENetAddress bound{};
      if (enet_socket_get_address(host->socket, &bound) == 0) {
        std::lock_guard lock(shared_.errorMutex);
        shared_.clientPorts.push_back(bound.port);
      }
    }
    ENetAddress address{};
    enet_address_set_host_ip(&address, o.host.c_str());
    address.port = o.port;
    for (size_t k = 0; k < players_.size(); ++k) {
      Player& p = players_[k];
      p.peer = enet_host_connect(hosts_[k / perSocket], &address, shared_.protocol->Channels(), 0);
      if (!p.peer) return Finish("client: enet_host_connect failed");
      // Events find their player through this pointer, so players_ must not grow or be reordered
      // from here on.
      p.peer->data = &p;
    }
    dirty_.assign(hosts_.size(), false);
    const int64_t deadline = NowNs() + int64_t(o.connectTimeoutSeconds * 1e9);
    bool counted = false;
    // Connect and join, then keep the connections serviced until every thread is ready.
    while (!shared_.go && !shared_.failed && !shared_.stop) {
      Service(1000);
      // `counted` lets a thread add itself to readyThreads once only; RunLoad compares that number
      // with the thread count.
      if (!counted && std::all_of(players_.begin(), players_.end(),
                                  [](const Player& p) { return p.ready; })) {
        counted = true;
        ++shared_.readyThreads;
      }
      if (!counted && NowNs() > deadline) {
        size_t ready = std::count_if(players_.begin(), players_.end(),
                                     [](const Player& p) { return p.ready; });
        return Finish("client: only " + std::to_string(ready) + " of " +
                      std::to_string(players_.size()) + " players of a thread joined in time");
      }
    }
    Stream();
    for (const Player& p : players_) {
      stats.refused += p.refused;
      if (!p.lastRefusal.empty()) stats.lastRefusal = p.lastRefusal;
      if (shared_.options->fillCalls) {
        // Each player should see the calls of everyone else in its room: 100 calls in a room of 8
        // make 700 per player.
        stats.fillExpected += uint64_t(shared_.options->fillCalls) * (p.roomSize - 1);
        stats.fillSeen += p.fillSeen;
      }
    }
    Finish({});
  }

  ThreadStats stats;

 private:
  // Every way out of Run ends here. An error is published first, so the other threads stop as
  // well; the peers are then told goodbye while their hosts still exist, since destroying a host
  // frees its peers.
  void Finish(std::string error) {
    if (!error.empty()) shared_.Fail(std::move(error));
    for (Player& p : players_)
      if (p.peer && p.connected) enet_peer_disconnect_now(p.peer, shared_.protocol->GoodbyeData());
    for (ENetHost* host : hosts_) {
      enet_host_flush(host);
      enet_host_destroy(host);
    }
    hosts_.clear();
  }

  // Sends by the clock and not in answer to what arrives, so a slow server doesn't lower the load
  // put on it.
  void Stream() {
    const LoadOptions& o = *shared_.options;
    const size_t n = players_.size();
    const int64_t periodNs = int64_t(1e9 / o.rate);
    const int64_t start = shared_.sendStartNs;
    const int64_t callNs = int64_t(o.callEverySeconds * 1e9);
    // Spread the players' send times evenly over one period, and the threads between them.
    auto dueOf = [&](uint64_t round, size_t k) {
      // With 2 threads of 4 players and a 100 ms period, player 1 of thread 1 gets slot (1 + 0.5)
      // / 4 = 0.375, which is 37.5 ms into each period.
      double slot = (double(k) + double(index_) / double(o.threads)) / double(n);
      return start + int64_t(round) * periodNs + int64_t(slot * double(periodNs));
    };
    // Buffered calls are staggered too: one every 2 s from 4 players starts them at 0, 0.5, 1 and
    // 1.5 s.
    for (size_t k = 0; k < n; ++k)
      players_[k].nextCallNs = start + int64_t(double(callNs) * double(k) / double(n));
    const size_t others = o.playersPerRoom - 1;
    uint64_t round = 0;
    size_t cursor = 0;
    bool filling = false, filled = false;
    uint32_t fillSent = 0;
    int64_t fillStart = 0;
    // Reserved with 5% to spare, so that recording a latency needn't move the whole array in the
    // middle of the window.
    stats.latencyUs.reserve(size_t(o.rate * o.measureSeconds * double(n * others) * 1.05));
    double cpuAtStart = -1;
    while (!shared_.stop && !shared_.failed) {
      int64_t now = NowNs();
      const int64_t windowStart = shared_.windowStartNs, windowEnd = shared_.windowEndNs;
      // The CPU reading is taken on the first pass inside the window and again on the first pass
      // after it. A negative start means not yet begun, and zero cpuSeconds means not yet
      // finished.
      if (cpuAtStart < 0 && now >= windowStart) cpuAtStart = ThreadCpuSeconds();
      if (cpuAtStart >= 0 && stats.cpuSeconds == 0 && now >= windowEnd) stats.cpuSeconds = ThreadCpuSeconds() - cpuAtStart;
      bool sentAny = false;
      // A thread that falls behind sends its whole backlog in order, without skipping rounds.
      // Views carry the actual send time, so this lateness isn't counted as latency. Nothing is
      // sent once the window has ended.
      while (now < windowEnd && dueOf(round, cursor) <= now) {
        Player& p = players_[cursor];
        // A lost player's slot is passed over without a send, and the others keep their times.
        if (!p.connected) {
          if (++cursor == n) {
            cursor = 0;
            ++round;
          }
          continue;
        }
        shared_.protocol->SendView(p, now);
        dirty_[cursor / std::max<size_t>(1, o.playersPerSocket)] = true;
        // Warm-up views are sent but not counted.
        const bool inWindow = now >= windowStart && now < windowEnd;
        if (inWindow) {
          ++stats.sent;
          stats.expected += others;
        }
        if (now >= p.nextCallNs) {
          if (shared_.protocol->SendBufferedCall(p) && inWindow) ++stats.calls;
          // Stepping from the planned time, not from `now`, keeps small delays from adding up. At
          // most one call goes out with each view.
          p.nextCallNs += callNs;
        }
        sentAny = true;
        if (++cursor == n) {
          cursor = 0;
          ++round;
        }
        now = NowNs();
      }
      if (shared_.fill && !filling) {
        filling = true;
        fillStart = NowNs();
      }
      if (filling && fillSent < o.fillCalls) {
        // The first call is due at once and the rest follow at fillRate: at 100 per second, 50 ms
        // in, 1 + 5 = 6 are due. The cap stops the count at fillCalls.
        const auto due = std::min<uint32_t>(
            o.fillCalls, 1 + uint32_t(double(NowNs() - fillStart) / 1e9 * o.fillRate));
        if (due > fillSent) {
          for (Player& p : players_)
            if (p.connected) shared_.protocol->FillCache(p, fillSent, due);
          dirty_.assign(hosts_.size(), true);
          fillSent = due;
          sentAny = true;
        }
      }
      // Lost players are left out, or one of them would hold the thread here until RunLoad's time
      // limit.
      if (filling && !filled &&
          std::all_of(players_.begin(), players_.end(), [&](const Player& p) {
            return !p.connected || p.fillSeen >= uint64_t(o.fillCalls) * (p.roomSize - 1);
          })) {
        filled = true;
        ++shared_.filledThreads;
      }
      // One flush per marked host sends what several of its players queued in this pass.
      if (sentAny)
        for (size_t h = 0; h < hosts_.size(); ++h)
          if (dirty_[h]) {
            enet_host_flush(hosts_[h]);
            dirty_[h] = false;
          }
      const int64_t now2 = NowNs();
      // After the window the schedule stands still and its next time soon lies in the past, which
      // would make the wait zero and the loop spin; hence the fixed 2 ms. Before that, a view due
      // in 0.7 ms gives 700 us, and an overdue one gives no wait.
      const int64_t waitUs = now2 >= windowEnd ? 2000 : (dueOf(round, cursor) - now2) / 1000;
      Service(std::clamp<int64_t>(waitUs, 0, 2000));
    }
  }

  // Waits up to `waitUs` for any socket to have datagrams (a sleep, not a spin, so the
  // threads' CPU is what the load costs them), then services those that have; every host
  // at least every few ms, for ENet's acknowledgements, pings and resends.
  void Service(int64_t waitUs) {
    const timespec wait{waitUs / 1'000'000, (waitUs % 1'000'000) * 1000};
    // A ppoll that fails or is interrupted leaves these fields alone, so old readiness has to be
    // cleared by hand.
    for (pollfd& f : fds_) f.revents = 0;
    // ppoll takes nanoseconds; poll could only wait whole milliseconds, too coarse for the send
    // slots.
    ppoll(fds_.data(), fds_.size(), &wait, nullptr);
    const int64_t now = NowNs();
    const bool all = now >= nextFullServiceNs_;
    if (all) nextFullServiceNs_ = now + 5'000'000;
    for (size_t h = 0; h < hosts_.size(); ++h) {
      if (!all && !(fds_[h].revents & POLLIN)) continue;
      ENetHost* host = hosts_[h];
      ENetEvent event;
      int r = enet_host_service(host, &event, 0);
      while (r > 0) {
        Handle(event);
        r = enet_host_check_events(host, &event);
      }
      if (r < 0) shared_.Fail("client: enet_host_service failed");
    }
  }

  void Handle(ENetEvent& event) {
    Player* p = event.peer ? static_cast<Player*>(event.peer->data) : nullptr;
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (!p) break;
        p->connected = true;
        // Our own unreliable sends are never thinned out by ENet's throttle, and a player
        // whose thread is held up by a busy machine is not given up for lost too soon.
        enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
        // Zero keeps ENet's default limit; the other two are the shortest and longest time without
        // acknowledgement, 15 and 30 s.
        enet_peer_timeout(event.peer, 0, 15000, 30000);
        shared_.protocol->Start(*p);
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        // Taken before the protocol reads the packet, so parsing adds nothing to the latency. Time
        // the datagram spent waiting in the socket does count.
        const int64_t now = NowNs();
        if (p) {
          auto arrival = shared_.protocol->Receive(
              *p, {event.packet->data, event.packet->dataLength}, event.channelID);
          // The send time decides whether a view belongs to the window, as it does for `expected`;
          // one sent just before the end still counts when it arrives after it.
          if (arrival && arrival->sentNs >= shared_.windowStartNs &&
              arrival->sentNs < shared_.windowEndNs) {
            ++stats.received;
            stats.latencyUs.push_back(uint32_t(std::max<int64_t>(0, now - arrival->sentNs) / 1000));
          }
          if (p->failed) shared_.Fail("player " + std::to_string(p->id) + " " + When() + ": " + p->failure);
        }
        // The protocol was given a span into this packet, so it can be freed only now.
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        // Before `go` a lost player fails the whole run, since the load would start incomplete.
        if (p && shared_.go) {
          // Mid-run the others go on; the loss shows in the delivered share and the count.
          p->connected = false;
          ++stats.lost;
          if (stats.lostWhy.empty())
            stats.lostWhy = "player " + std::to_string(p->id) + " (room " + std::to_string(p->room) +
                            ") disconnected " + When() + " (data " + std::to_string(event.data) + ")";
        } else if (p) {
          p->connected = false;
          shared_.Fail("player " + std::to_string(p->id) + " (room " + std::to_string(p->room) +
                       ") was disconnected by the server " + When() + " (data " + std::to_string(event.data) + ")");
        }
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }

  std::string When() const {
    const int64_t now = NowNs(), start = shared_.sendStartNs;
    if (!shared_.go || start == 0) return "while joining";
    return std::to_string(double(now - start) / 1e9) + " s after streaming began";
  }

  Shared& shared_;
  std::vector<Player> players_;
  uint32_t index_;
  std::vector<ENetHost*> hosts_;  // one socket per few players
  std::vector<pollfd> fds_;
  std::vector<bool> dirty_;  // a host with something to flush
  int64_t nextFullServiceNs_ = 0;
};

// Nearest rank, from microseconds to milliseconds: the median of 5 samples is at ceil(2.5) - 1 =
// 2, the third. No samples give 0.
double Percentile(const std::vector<uint32_t>& sorted, double q) {
  if (sorted.empty()) return 0;
  size_t i = size_t(std::ceil(q * double(sorted.size()))) - (q > 0 ? 1 : 0);
  return double(sorted[std::min(i, sorted.size() - 1)]) / 1000.0;
}

}  // namespace

// Sums the kernel's drop counters of the IPv4 UDP sockets whose local port is in `ports`. They
// count from each socket's creation, so callers subtract an earlier reading. An unreadable table
// gives 0.
uint64_t UdpDrops(const std::vector<uint16_t>& ports) {
  std::ifstream udp("/proc/net/udp");
  std::string line;
  std::getline(udp, line);  // the header
  std::vector<uint16_t> sorted = ports;
  std::sort(sorted.begin(), sorted.end());
  uint64_t drops = 0;
  while (std::getline(udp, line)) {
    // "  sl: 0100007F:A1B2 00000000:0000 07 ... drops"
    const auto colon = line.find(':', line.find(':') + 1);
    if (colon == std::string::npos) continue;
    // The second colon stands before the local port, in hexadecimal: A1B2 is 41394. Parsing stops
    // at the space after it.
    const auto port = uint16_t(std::strtoul(line.c_str() + colon + 1, nullptr, 16));
    if (!std::binary_search(sorted.begin(), sorted.end(), port)) continue;
    // The drop count is the last column, and trailing spaces must be skipped to find where it
    // begins.
    const auto last = line.find_last_not_of(' ');
    const auto start = line.find_last_of(' ', last);
    if (last != std::string::npos && start != std::string::npos)
      drops += std::strtoull(line.c_str() + start + 1, nullptr, 10);
  }
  return drops;
}

LoadResult RunLoad(LoadProtocol& protocol, const LoadOptions& o) {
  LoadResult result;
  Shared shared;
  shared.options = &o;
  shared.protocol = &protocol;
  // No thread is left without players: 12 threads for 2 rooms of 4 become 8.
  const uint32_t threads = std::max<uint32_t>(1, std::min(o.threads, o.rooms * o.playersPerRoom));
  std::vector<std::vector<Player>> slices(threads);
  uint32_t id = 0;
  for (uint32_t room = 0; room < o.rooms; ++room)
    for (uint32_t seat = 0; seat < o.playersPerRoom; ++seat, ++id) {
      Player p;
      p.room = room;
      p.seat = seat;
      p.id = id;
      p.roomSize = o.playersPerRoom;
      // Dealing by id spreads a room over the threads: with 4 threads, ids 0, 4 and 8 go to thread
      // 0.
      slices[id % threads].push_back(p);
    }
  // Windows stay closed until every player is in; they open once all threads are ready.
  shared.windowStartNs = INT64_MAX;
  shared.windowEndNs = INT64_MAX;
  // The threads hold plain pointers to these objects; unique_ptr keeps the addresses fixed while
  // the vector grows.
  std::vector<std::unique_ptr<ClientThread>> clients;
  std::vector<std::thread> running;
  const int64_t t0 = NowNs();
  for (uint32_t t = 0; t < threads; ++t) {
    clients.push_back(std::make_unique<ClientThread>(shared, std::move(slices[t]), t));
    running.emplace_back([c = clients.back().get()] { c->Run(); });
  }
  // The threads refer to `shared` and to their clients, so they must be joined before this
  // function returns or reads their statistics.
  auto stopAll = [&] {
    shared.stop = true;
    for (auto& t : running) t.join();
  };
  // Five seconds longer than the threads' own limit, so their more exact message comes first.
  const int64_t connectDeadline = t0 + int64_t((o.connectTimeoutSeconds + 5) * 1e9);
  while (shared.readyThreads < threads && !shared.failed && NowNs() < connectDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (shared.readyThreads < threads) {
    stopAll();
    result.error = shared.error.empty() ? "players did not join in time" : shared.error;
    return result;
  }
  result.connectSeconds = double(NowNs() - t0) / 1e9;
  // The 20 ms lead lets the threads leave their joining loop, which waits about 1 ms a turn,
  // before the first view is due.
  const int64_t start = NowNs() + 20'000'000;
  shared.sendStartNs = start;
  shared.windowStartNs = start + int64_t(o.warmupSeconds * 1e9);
  shared.windowEndNs = shared.windowStartNs + int64_t(o.measureSeconds * 1e9);
  shared.go = true;
  // Sleeps in steps of at most 10 ms, so a failure cuts the wait short.
  auto sleepUntil = [&](int64_t t) {
    while (!shared.failed && NowNs() < t)
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::clamp<int64_t>((t - NowNs()) / 1000, 1, 10'000)));
  };
  std::vector<uint16_t> clientPorts;
  {
    std::lock_guard lock(shared.errorMutex);
    clientPorts = shared.clientPorts;
  }
  const std::vector<uint16_t> serverPorts{o.port};
  sleepUntil(shared.windowStartNs);
  const uint64_t clientDrops0 = UdpDrops(clientPorts), serverDrops0 = UdpDrops(serverPorts);
  if (o.onWindowStart) o.onWindowStart();
  sleepUntil(shared.windowEndNs);
  if (o.onWindowEnd) o.onWindowEnd();
  // Late arrivals of the window's last updates still count, up to this bound.
  sleepUntil(shared.windowEndNs + 500'000'000);
  // Read before the cache is filled, so that the drops belong to the streaming alone.
  result.clientDrops = UdpDrops(clientPorts) - clientDrops0;
  result.serverDrops = UdpDrops(serverPorts) - serverDrops0;
  // The fill gets 30 s. Running out is not an error: fillSeen then stays below fillExpected.
  if (o.fillCalls && !shared.failed) {
    shared.fill = true;
    const int64_t deadline = NowNs() + 30'000'000'000;
    while (shared.filledThreads < threads && !shared.failed && NowNs() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (o.onCacheFilled) o.onCacheFilled();
  }
  stopAll();
  if (shared.failed) {
    result.error = shared.error;
    return result;
  }
  std::vector<uint32_t> all;
  for (auto& c : clients) {
    result.sent += c->stats.sent;
    result.expected += c->stats.expected;
    result.received += c->stats.received;
    result.calls += c->stats.calls;
    result.refused += c->stats.refused;
    if (!c->stats.lastRefusal.empty()) result.lastRefusal = c->stats.lastRefusal;
    result.fillExpected += c->stats.fillExpected;
    result.fillSeen += c->stats.fillSeen;
    result.lost += c->stats.lost;
    if (result.lostWhy.empty()) result.lostWhy = c->stats.lostWhy;
    // Latencies are pooled, because percentiles of single threads can't be combined into one for
    // the run.
    all.insert(all.end(), c->stats.latencyUs.begin(), c->stats.latencyUs.end());
    result.clientCpuSeconds += c->stats.cpuSeconds;
    // Shows whether the clients themselves were the limit: 4.9 CPU seconds in a 5 s window leave
    // that thread almost no idle time.
    result.busiestClientCpuSeconds = std::max(result.busiestClientCpuSeconds, c->stats.cpuSeconds);
  }
  std::sort(all.begin(), all.end());
  result.p50Ms = Percentile(all, 0.50);
  result.p99Ms = Percentile(all, 0.99);
  result.maxMs = all.empty() ? 0 : double(all.back()) / 1000.0;
  result.windowSeconds = o.measureSeconds;
  result.ok = true;
  return result;
}

}  // namespace pr::load
