#pragma once
// The room server's front door over UDP: ENet connections in, the room core's answers out.
// One thread runs it (Service or Run); the core never sees a socket.
//
//   EnetServerSettings s;            // 127.0.0.1:7777 unless told otherwise
//   EnetRoomServer server(s);
//   std::string error;
//   if (!server.Start(error)) ...
//   server.Run(stopFlag);            // until the flag is set
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/enet/EnetSupport.h"
#include "platform/net/server/RoomCore.h"

namespace pr {

struct EnetServerSettings {
  std::string bind = "127.0.0.1";
  std::uint16_t port = 7777;  // 0: one the system picks
  // Past 4095 (what one ENet host holds), several hosts share the port (SO_REUSEPORT), and
  // the per-address cap below holds per host.
  std::size_t maxConnections = 4095;
  // Free slots kept above the highest one in use, refitted every 10 ms. A connect that finds
  // none of them free opens the next slot as it arrives, so a crowd connecting at once is
  // not dropped (and retried after its clients' backoff) while the window grows.
  std::size_t spareSlots = 256;
  // Run: a pass every this many ms (0: as soon as anything arrives). A longer interval puts
  // more of what goes to one peer into one datagram, at the cost of up to this much latency.
  double batchMs = 0;
  // Connections from one IP address, half-open ones included; 0: no cap. One source can
  // then hold only a few of the slots, and the rest stay free for newcomers.
  std::size_t maxConnectionsPerAddress = 8;
  // However many addresses the connections come from, the last slots of each ENet host (a
  // sixteenth of them, from 8 to 32) are kept for newcomers: a connection that takes one makes
  // the one longest in no room go.
  // A connection whose handshake does not complete (a forged or abandoned CONNECT) lets its
  // slot go after this long; so does one being closed that does not answer the goodbye.
  std::uint32_t handshakeTimeoutMs = 1000;
  // What one peer may have waiting in ENet (partial packets, undelivered ones), in bytes.
  std::size_t maxWaitingBytesPerPeer = 1 << 20;
  // A peer that sends nothing for this long is lost (to within 50 ms); then its seat is held
  // for the core's grace period.
  std::uint32_t timeoutMs = 5000;
  std::uint32_t pingIntervalMs = 500;  // how often a quiet peer is asked for a sign of life
  // Per peer: past this many queued commands a stream state is dropped, and past this many
  // queued bytes (reliable messages that it cannot take in) the peer is disconnected. Bytes,
  // not commands: a late joiner's snapshot of a room with a full cache (RoomCore's
  // maxRoomPayloadBytes, 1 MiB, and the names around it) is far below it, so a full room can
  // always be joined, while one that stops reading cannot grow the queue past it.
  std::size_t maxQueuedStreams = 256;
  std::size_t maxQueuedBytes = 4 << 20;
  server::CoreSettings core;
};

class EnetRoomServer : public server::CoreOutput {
 public:
  // `directory`: where rooms are found and claimed (the in-process one when null).
  explicit EnetRoomServer(EnetServerSettings settings, std::unique_ptr<server::RoomDirectory> directory = nullptr);
  ~EnetRoomServer() override;
  EnetRoomServer(const EnetRoomServer&) = delete;
  EnetRoomServer& operator=(const EnetRoomServer&) = delete;

  // Binds the socket. False (with `error`) when the address cannot be used.
  bool Start(std::string& error);
  // The address it listens on, as "host:port" (the real port when 0 was asked for).
  std::string address() const;
  std::uint16_t port() const { return port_; }

  // Handles what arrives within `timeoutMs` (all of it), then sends what is due.
  void Service(int timeoutMs);
  // Services until `stop` is set, then says goodbye to every peer.
  void Run(const std::atomic<bool>& stop);
  // Sends every peer a goodbye and closes the connections.
  void Shutdown(const std::string& reason);

  server::RoomCore& core() { return core_; }
  // Connected peers of each ENet host (one host per 4095 connections).
  std::vector<std::size_t> ConnectionsPerHost() const {
    std::vector<std::size_t> n;
    for (const ENetHost* h : hosts_) n.push_back(h->connectedPeers);
    return n;
  }
  // Where the server's log lines go (standard error unless set).
  void SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

  struct Counters {
    std::uint64_t messagesIn = 0;
    std::uint64_t messagesOut = 0;  // one per receiving peer
    std::uint64_t datagramsOut = 0;  // what ENet sent, its own commands included
    std::uint64_t malformed = 0;
    std::uint64_t streamsDropped = 0;  // for a peer that could not keep up
    std::uint64_t wrongChannel = 0;    // a message on the other kind's channel
    std::uint64_t slotsOpenedOnConnect = 0;  // connects that found the walked slots full
    std::uint64_t shedForMemory = 0;   // peers dropped to keep the queues within the budget
    std::uint64_t madeWay = 0;         // connections in no room closed for newcomers
  };
  const Counters& counters() const { return counters_; }

 private:
  void Send(std::span<const server::ConnId> to, const server::ServerMessage& message) override;
  void Close(server::ConnId conn) override;
  void Log(const std::string& line) override;
  std::size_t Backlog(server::ConnId conn) override;

  void SendEncoded(std::span<const server::ConnId> to, const server::ServerMessage& message);
  // One pass: what arrives within `timeoutMs`, then what is due; `flush`: what it queued
  // leaves now, not at the next pass's start.
  void Pass(int timeoutMs, bool flush);
  void Handle(ENetEvent& e);
  void DropSlowPeers();
  // Measures what ENet holds for every peer (queued, unacknowledged, being reassembled) for
  // the memory budget; past the queues' share (a quarter of it) the peers that hold the
  // most are dropped as unable to keep up until it is met again.
  void WeighQueues();
  // Loses the peers that have sent nothing for the timeout.
  void DropSilentPeers();
  // Peers still in ENet's handshake (and free slots, which ENet resets to its own long
  // timeouts) get the short handshake timeout.
  void ShortenHandshakes();
  // ENet walks every slot of its host in each flush, each connect and each throttle pass,
  // though only the low ones are in use: it hands out the lowest free slot. The host is made
  // with every slot, and the count it walks is kept just above the highest slot in use.
  // True when a host's walked count grew.
  bool FitSlots();
  std::size_t ReservedSlots() const { return std::clamp<std::size_t>(allocatedSlots_ / 16, 8, 32); }
  // ENet's hook on every datagram it reads: a connect that would find no free slot below
  // the walked count gets one (ENet drops it otherwise). Never takes the datagram.
  static int ENET_CALLBACK OnDatagram(ENetHost* host, ENetEvent* event);
  void OpenSlotForConnect(ENetHost* host);
  double Now() const;

  EnetServerSettings settings_;
  std::function<void(const std::string&)> log_;
  server::RoomCore core_;
  std::vector<ENetHost*> hosts_;  // one per 4095 connections, all on one port
  std::uint16_t port_ = 0;
  std::size_t allocatedSlots_ = 0;
  double nextSlotFit_ = 0;
  struct PeerState {
    ENetPeer* peer = nullptr;
    // Commands waiting in ENet's queue: counted once per round (a walk of ENet's list),
    // then kept up by what this round adds, so a busy round does not walk it per message.
    std::size_t queued = 0;
    std::size_t queuedBytes = 0;
    std::uint64_t countedIn = 0;
    std::uint32_t heardAt = 0;  // ENet time of its connect or latest message
  };
  // Brings a peer's count of queued commands and bytes to this round.
  void CountQueued(PeerState& ps);
  std::unordered_map<server::ConnId, PeerState> peers_;
  std::uint64_t round_ = 1;  // one per flush
  std::vector<server::ConnId> slow_;  // to be disconnected once the current event is handled
  double nextHandshakeSweep_ = 0;
  double nextSilentSweep_ = 0;
  // What the peers' queues hold: measured by WeighQueues, grown by every send in between.
  std::size_t queuedTotal_ = 0;
  std::size_t queueShare_ = 0;  // a quarter of the memory budget; 0: none
  Counters counters_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace pr
