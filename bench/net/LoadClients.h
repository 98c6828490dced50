// The client side of the room-server load run: a few threads, each a few ENet hosts with
// many peers (one peer is one player), writing a view stream at a fixed rate and timing every
// update that comes back from the other members of its room.
#pragma once

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pr::load {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: the same clock in every process

inline int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// What one simulated player knows about itself.
struct Player {
  ENetPeer* peer = nullptr;
  uint32_t room = 0;      // 0..rooms-1
  uint32_t seat = 0;      // 0..7 within the room
  uint32_t id = 0;        // unique over the run
  uint32_t seq = 0;       // view updates sent
  uint32_t roomSize = 8;  // players the room will hold
  bool connected = false;
  bool ready = false;     // joined its room and may stream
  bool failed = false;
  std::string failure;
  // Protocol state (actor number, view id...) as the protocol likes it.
  int64_t actor = 0;
  int64_t view = 0;
  int members = 0;
  int objectsSeen = 0;  // the others' characters created
  int64_t nextCallNs = 0;
  uint64_t callsSeen = 0;  // remote calls of the others that arrived
  // Of those, the fill's own: the others' character choices go on meanwhile and are not
  // counted as fill calls.
  uint64_t fillSeen = 0;
  uint64_t refused = 0;
  std::string lastRefusal;
};

// A view-stream update that arrived and carries a send time.
struct Arrival {
  int64_t sentNs = 0;
};

// How a player speaks to the server. One instance serves every thread: it must keep its
// state in Player and be safe to call from several threads at once.
class LoadProtocol {
 public:
  virtual ~LoadProtocol() = default;
  virtual const char* Name() const = 0;
  virtual size_t Channels() const = 0;
  // The connection is up: send whatever joins the player's room.
  virtual void Start(Player& p) = 0;
  // One packet from the server; may mark the player ready or failed.
  virtual std::optional<Arrival> Receive(Player& p, std::span<const uint8_t> data,
                                         uint8_t channel) = 0;
  // One view-stream update stamped with `sentNs`.
  virtual void SendView(Player& p, int64_t sentNs) = 0;
  // A buffered call, every few seconds; false when the protocol has none.
  virtual bool SendBufferedCall(Player&) { return false; }
  // Buffered calls number `from` to `to` - 1, each of its own method, to fill the room's cache.
  virtual void FillCache(Player&, uint32_t /*from*/, uint32_t /*to*/) {}
  // The data a disconnect carries when the player leaves on purpose.
  virtual uint32_t GoodbyeData() const { return 0; }
};

struct LoadOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  uint32_t rooms = 10;
  uint32_t playersPerRoom = 8;
  uint32_t threads = 4;
  uint32_t playersPerSocket = 64;  // each client thread's players over sockets of this many
  std::vector<int> cores;  // cores for the client threads; empty: anywhere
  double rate = 20.0;      // view updates per second per player
  double callEverySeconds = 3.0;
  double warmupSeconds = 1.0;
  double measureSeconds = 3.0;
  double connectTimeoutSeconds = 20.0;
  // After the window: buffered calls per player that fill the rooms' caches (0: none).
  uint32_t fillCalls = 0;
  double fillRate = 200;  // per player per second: paced, so that send queues stay short
  // Fired when every player is ready and once the window closes (server-side sampling).
  std::function<void()> onWindowStart;
  std::function<void()> onWindowEnd;
  std::function<void()> onCacheFilled;
};

struct LoadResult {
  bool ok = false;
  std::string error;
  double windowSeconds = 0;
  uint64_t sent = 0;         // view updates sent in the window
  uint64_t expected = 0;     // sent * (room members - 1)
  uint64_t received = 0;     // of those, arrivals seen by the other members
  uint64_t calls = 0;        // buffered calls sent in the window
  double p50Ms = 0, p99Ms = 0, maxMs = 0;
  double connectSeconds = 0;
  uint64_t refused = 0;      // refusals the server answered, over the run
  std::string lastRefusal;
  uint64_t fillExpected = 0, fillSeen = 0;  // the others' fill calls that arrived
  uint64_t lost = 0;         // players disconnected during the run
  std::string lostWhy;       // the first of them
  // The client threads' own CPU over the window (all of them, and the busiest one), and
  // the datagrams the kernel dropped at the players' and at the server's sockets (full
  // receive buffers) from the window's start to its end and late arrivals.
  double clientCpuSeconds = 0, busiestClientCpuSeconds = 0;
  uint64_t clientDrops = 0, serverDrops = 0;
};

// Datagrams dropped so far at the UDP sockets of this network namespace bound to `ports`
// (from /proc/net/udp).
uint64_t UdpDrops(const std::vector<uint16_t>& ports);

LoadResult RunLoad(LoadProtocol& protocol, const LoadOptions& options);

bool PinThisThread(int core);

}  // namespace pr::load
