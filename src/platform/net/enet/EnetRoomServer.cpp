#include "platform/net/enet/EnetRoomServer.h"

#include <enet/list.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <iostream>
#include <limits>
#include <thread>

#include "platform/net/wire/Wire.h"

namespace pr {

using namespace server;

namespace {
ConnId ConnOf(const ENetPeer* peer) { return static_cast<ConnId>(reinterpret_cast<std::uintptr_t>(peer->data)); }

// The server whose hosts this thread is servicing: ENet's datagram hook has no pointer of
// its own to carry.
bool Readable(ENetSocket socket) {
  pollfd p{socket, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

thread_local EnetRoomServer* tServicing = nullptr;
struct Servicing {
  explicit Servicing(EnetRoomServer* s) : previous(tServicing) { tServicing = s; }
  ~Servicing() { tServicing = previous; }
  Servicing(const Servicing&) = delete;
  Servicing& operator=(const Servicing&) = delete;
  EnetRoomServer* previous;
};
}  // namespace

EnetRoomServer::EnetRoomServer(EnetServerSettings settings, std::unique_ptr<RoomDirectory> directory)
    : settings_(std::move(settings)),
      log_([](const std::string& line) { std::cerr << line << "\n"; }),
      core_(settings_.core, *this, std::move(directory)),
      queueShare_(settings_.core.memoryBudgetBytes / 4) {}

EnetRoomServer::~EnetRoomServer() {
  for (ENetHost* h : hosts_) {
    h->peerCount = allocatedSlots_;  // every slot is released
    enet_host_destroy(h);
  }
}

bool EnetRoomServer::Start(std::string& error) {
  if (!hosts_.empty()) return true;
  if (!enetx::EnsureEnet(error)) return false;
  ENetAddress addr{};
  if (!enetx::Resolve(settings_.bind, settings_.port, addr, error)) return false;
  // One ENet host holds at most 4095 peers. Past that, several hosts share the port
  // (SO_REUSEPORT): the kernel hands each client's datagrams, by its address and port, always
  // to the same one.
  const std::size_t perHost = ENET_PROTOCOL_MAXIMUM_PEER_ID;
  // The kernel spreads clients over the hosts by a hash of their addresses, not evenly: each
  // is planned at 7/8 full, so one that draws more than its share still has slots for them.
  const std::size_t planned = perHost * 7 / 8;
  const std::size_t count = settings_.maxConnections <= perHost
                                ? 1
                                : (settings_.maxConnections + planned - 1) / planned;
  const std::size_t slots = std::min(settings_.maxConnections, perHost);
  auto cannot = [&] {
    error = "cannot listen on " + settings_.bind + ":" + std::to_string(settings_.port) +
            " (in use, or not an address of this machine)";
    for (ENetHost* h : hosts_) enet_host_destroy(h);
    hosts_.clear();
    return false;
  };
  for (std::size_t i = 0; i < count; ++i) {
    ENetHost* h = enet_host_create(count == 1 ? &addr : nullptr, slots, enetx::kChannels, 0, 0);
    if (!h) return cannot();
    hosts_.push_back(h);
    if (count > 1) {
      const int on = 1;
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = addr.host;
      sa.sin_port = htons(addr.port);
      if (setsockopt(h->socket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
          bind(h->socket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return cannot();
      ENetAddress bound{};
      if (enet_socket_get_address(h->socket, &bound) == 0) addr.port = bound.port;  // the rest bind the same
      h->address = addr;
    }
    h->duplicatePeers = settings_.maxConnectionsPerAddress > 0 ? settings_.maxConnectionsPerAddress
                                                               : std::size_t{ENET_PROTOCOL_MAXIMUM_PEER_ID};
    // ENet would otherwise reassemble packets of up to 32 MB before our size check sees them.
    h->maximumPacketSize = wire::kMaxMessageBytes;
    h->maximumWaitingData = settings_.maxWaitingBytesPerPeer;
    h->intercept = &EnetRoomServer::OnDatagram;
    allocatedSlots_ = h->peerCount;
    // Room for bursts: a busy server must not lose datagrams to a small kernel buffer.
    enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, 8 << 20);
    enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, 8 << 20);
  }
  FitSlots();
  ShortenHandshakes();
  ENetAddress bound{};
  port_ = enet_socket_get_address(hosts_.front()->socket, &bound) == 0 ? bound.port : settings_.port;
  return true;
}

std::string EnetRoomServer::address() const { return settings_.bind + ":" + std::to_string(port_); }

// Seconds since this object was built, on the steady clock, so a change of the system time cannot
// expire seats early.
double EnetRoomServer::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool EnetRoomServer::FitSlots() {
  // Slots past the walked count are free (ENet gives out the lowest free one, and a peer's
  // datagrams name its slot, which is always below the count).
  bool grew = false;
  for (ENetHost* h : hosts_) {
    std::size_t top = 0;
    for (std::size_t i = h->peerCount; i-- > 0;)
      if (h->peers[i].state != ENET_PEER_STATE_DISCONNECTED) {
        top = i + 1;
        break;
      }
    // A crowd connecting at once past these opens slots as it comes (OpenSlotForConnect),
    // so the spare ones need not grow with the slots in use: every one is walked each pass.
    const std::size_t spare = std::max<std::size_t>(settings_.spareSlots, 1);
    const std::size_t fit = std::min(allocatedSlots_, top + spare);
    grew |= fit > h->peerCount;
    h->peerCount = fit;
  }
  return grew;
}

int ENET_CALLBACK EnetRoomServer::OnDatagram(ENetHost* host, ENetEvent*) {
  // A datagram from an address without a slot names the top peer id: a connect.
  if (!tServicing || host->receivedDataLength < sizeof(enet_uint16)) return 0;
  enet_uint16 word;
  std::memcpy(&word, host->receivedData, sizeof word);
  const enet_uint16 peerId = ENET_NET_TO_HOST_16(word) &
                             static_cast<enet_uint16>(~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK));
  if (peerId == ENET_PROTOCOL_MAXIMUM_PEER_ID) tServicing->OpenSlotForConnect(host);
  return 0;
}

void EnetRoomServer::OpenSlotForConnect(ENetHost* host) {
  if (host->peerCount >= allocatedSlots_) return;
  // ENet takes the lowest free slot below the walked count; the same walk it is about to make.
  for (const ENetPeer* p = host->peers; p < host->peers + host->peerCount; ++p)
    if (p->state == ENET_PEER_STATE_DISCONNECTED) return;
  ENetPeer* opened = host->peers + host->peerCount++;  // every slot above the count is free
  const enet_uint32 t = settings_.handshakeTimeoutMs;
  enet_peer_timeout(opened, ENET_PEER_TIMEOUT_LIMIT, t, t);
  ++counters_.slotsOpenedOnConnect;
}

void EnetRoomServer::ShortenHandshakes() {
  const enet_uint32 t = settings_.handshakeTimeoutMs;
  for (ENetHost* h : hosts_)
    for (ENetPeer* p = h->peers; p < h->peers + h->peerCount; ++p)
      if (p->state < ENET_PEER_STATE_CONNECTED && p->timeoutMaximum != t)
        enet_peer_timeout(p, ENET_PEER_TIMEOUT_LIMIT, t, t);
}

void EnetRoomServer::Service(int timeoutMs) { Pass(timeoutMs, true); }

void EnetRoomServer::Pass(int timeoutMs, bool flush) {
  if (hosts_.empty()) return;
  const double now = Now();
  core_.Advance(now);
  // A tenth of the handshake timeout apart: a slot ENet has just reset is shortened soon
  // enough, and the walk over every slot stays off the busy path.
  if (now >= nextHandshakeSweep_) {
    ShortenHandshakes();
    nextHandshakeSweep_ = now + settings_.handshakeTimeoutMs / 10000.0;
  }
  if (now >= nextSlotFit_) {
    if (FitSlots()) ShortenHandshakes();  // the slots just opened too
    nextSlotFit_ = now + 0.01;
  }
  if (hosts_.size() > 1 && timeoutMs > 0) {
    // Several sockets: wait on all of them, then take what each has. What the last pass
    // left queued goes out before a wait, not after it.
    std::vector<pollfd> fds;
    for (ENetHost* h : hosts_) fds.push_back(pollfd{h->socket, POLLIN, 0});
    if (!flush && poll(fds.data(), fds.size(), 0) == 0)
      for (ENetHost* h : hosts_) enet_host_flush(h);
    poll(fds.data(), fds.size(), timeoutMs);
    timeoutMs = 0;
  }
  // ENet stops reading its socket at the first connect or disconnect it meets, and reads at
  // most 256 datagrams a call. Passes spaced by --batch-ms ask it again until the socket is
  // empty (bounded, so a flood cannot hold the pass), or connects would come one a pass;
  // back-to-back passes take the rest on the next one, which answers handshakes sooner.
  const int kReadsPerPass = settings_.batchMs > 0 ? 64 : 1;
  const Servicing servicing(this);
  for (ENetHost* h : hosts_) {
    ENetEvent e;
    int r = enet_host_service(h, &e, static_cast<enet_uint32>(std::max(0, timeoutMs)));
    for (int reads = 1; r > 0;) {
      core_.Advance(Now());
      Handle(e);
      DropSlowPeers();
      r = enet_host_check_events(h, &e);
      // Asked again only while its socket has more: a service that finds it empty still
      // walks every slot twice.
      if (r == 0 && reads++ < kReadsPerPass && Readable(h->socket)) r = enet_host_service(h, &e, 0);
    }
  }
  core_.PollDirectory();
  core_.Pump();
  DropSlowPeers();
  if (now >= nextSilentSweep_) {
    DropSilentPeers();
    WeighQueues();
    nextSilentSweep_ = now + 0.05;
  }
  for (ENetHost* h : hosts_) {
    if (flush) enet_host_flush(h);
    counters_.datagramsOut += h->totalSentPackets;
    h->totalSentPackets = 0;
  }
  ++round_;
}

void EnetRoomServer::Run(const std::atomic<bool>& stop) {
  const auto interval = std::chrono::duration<double, std::milli>(settings_.batchMs);
  auto next = std::chrono::steady_clock::now();
  while (!stop.load()) {
    if (settings_.batchMs <= 0) {
      // Back to back: the next pass's service sends what this one queued before it reads
      // (ENet's service flushes first), so a flush of its own would be one more walk of
      // every peer slot for nothing.
      Pass(5, false);
      continue;
    }
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
    const auto now = std::chrono::steady_clock::now();
    if (next > now)
      std::this_thread::sleep_until(next);
    else
      next = now;  // behind: no catching up in a burst
    Service(0);
  }
  Shutdown("the server is shutting down");
}

void EnetRoomServer::Shutdown(const std::string& reason) {
  if (hosts_.empty()) return;
  std::vector<ConnId> all;
  for (const auto& [c, p] : peers_) all.push_back(c);
  if (!all.empty()) SendEncoded(all, Goodbye{DisconnectCause::ConnectionLost, reason});
  for (ConnId c : all) {
    ENetPeer* p = peers_[c].peer;
    p->data = nullptr;
    enet_peer_disconnect_later(p, enetx::kGoodbyeData);
    core_.Closed(c, false);
  }
  peers_.clear();
  // Give the goodbyes a moment to leave; bounded, whatever the peers do.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  ENetEvent e;
  while (std::chrono::steady_clock::now() < until) {
    for (ENetHost* h : hosts_)
      while (enet_host_service(h, &e, 0) > 0)
        if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void EnetRoomServer::Handle(ENetEvent& e) {
  switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      enetx::KeepUnreliablePackets(e.peer);
      enet_peer_timeout(e.peer, 0, settings_.timeoutMs, settings_.timeoutMs);
      enet_peer_ping_interval(e.peer, settings_.pingIntervalMs);
      const ConnId c = core_.Opened();
      e.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(c));
      peers_[c] = PeerState{e.peer, 0, 0, 0, enet_time_get()};
      if (e.peer->host->connectedPeers + ReservedSlots() > allocatedSlots_ && core_.MakeWayFor(c))
        ++counters_.madeWay;
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      const ConnId c = ConnOf(e.peer);
      if (auto it = peers_.find(c); it != peers_.end()) it->second.heardAt = enet_time_get();
      if (c != 0) {
        ++counters_.messagesIn;
        std::string error;
        const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(e.packet->data),
                                               e.packet->dataLength);
        if (auto m = wire::DecodeClientMessage(bytes, error, wire::PayloadForm::Raw)) {
          // Streams only unreliable, everything else only reliable and in order.
          const enet_uint8 expected = IsUnreliable(*m) ? enetx::kStreamChannel : enetx::kReliableChannel;
          if (e.channelID == expected) {
            core_.Receive(c, *m);
          } else {
            ++counters_.wrongChannel;
            core_.Rejected(c, "a message of kind " + std::to_string(m->index()) + " on channel " +
                                  std::to_string(e.channelID) + " (it belongs on channel " +
                                  std::to_string(expected) + ")");
          }
        } else {
          ++counters_.malformed;
          core_.Rejected(c, error);
        }
      }
      enet_packet_destroy(e.packet);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      const ConnId c = ConnOf(e.peer);
      e.peer->data = nullptr;
      if (c != 0 && peers_.erase(c)) core_.Closed(c, e.data != enetx::kGoodbyeData);
      break;
    }
    case ENET_EVENT_TYPE_NONE: break;
  }
}

void EnetRoomServer::Send(std::span<const ConnId> to, const ServerMessage& message) {
  // A long room list goes in pieces, each within the message size.
  if (const auto* list = std::get_if<RoomListUpdate>(&message); list && list->rooms.size() > wire::kRoomsPerListMessage) {
    // If a message holds n rooms, a list of 2n + 1 goes out as three messages, the last with one
    // room.
    for (std::size_t i = 0; i < list->rooms.size(); i += wire::kRoomsPerListMessage) {
      RoomListUpdate part;
      const std::size_t end = std::min(list->rooms.size(), i + wire::kRoomsPerListMessage);
      part.rooms.assign(list->rooms.begin() + static_cast<std::ptrdiff_t>(i),
                        list->rooms.begin() + static_cast<std::ptrdiff_t>(end));
      SendEncoded(to, part);
    }
    return;
  }
  SendEncoded(to, message);
}

void EnetRoomServer::SendEncoded(std::span<const ConnId> to, const ServerMessage& message) {
  const std::vector<std::byte> bytes = wire::Encode(message);
  if (bytes.size() > wire::kMaxMessageBytes) {
    Log("not sent: a message of " + std::to_string(bytes.size()) + " bytes is over the size limit");
    return;
  }
  const bool stream = IsUnreliable(message);
  // One packet, queued to every receiver.
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), stream ? 0 : ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return;
  for (ConnId c : to) {
    auto it = peers_.find(c);
    if (it == peers_.end()) continue;
    PeerState& ps = it->second;
    ENetPeer* peer = ps.peer;
    CountQueued(ps);
    if (stream && ps.queued >= settings_.maxQueuedStreams) {
      ++counters_.streamsDropped;  // a newer state follows
      continue;
    }
    if (!stream && ps.queuedBytes + bytes.size() > settings_.maxQueuedBytes) {
      slow_.push_back(c);
      continue;
    }
    // Over the queues' share of the budget, a peer with more than an even part of it waiting
    // takes no more (the next weighing drops the heaviest first).
    if (queueShare_ != 0 && !stream && queuedTotal_ + bytes.size() > queueShare_ &&
        ps.queuedBytes + peer->reliableDataInTransit > queueShare_ / std::max<std::size_t>(1, peers_.size())) {
      ++counters_.shedForMemory;
      slow_.push_back(c);
      continue;
    }
    if (enet_peer_send(peer, stream ? enetx::kStreamChannel : enetx::kReliableChannel, packet) == 0) {
      ++counters_.messagesOut;
      ++ps.queued;
      ps.queuedBytes += bytes.size();
      queuedTotal_ += bytes.size();
    }
  }
  if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

void EnetRoomServer::CountQueued(PeerState& ps) {
  if (ps.countedIn == round_) return;
  ps.queued = 0;
  ps.queuedBytes = 0;
  ENetPeer* peer = ps.peer;
  for (ENetListIterator i = enet_list_begin(&peer->outgoingCommands); i != enet_list_end(&peer->outgoingCommands);
       i = enet_list_next(i)) {
    ++ps.queued;
    ps.queuedBytes += reinterpret_cast<const ENetOutgoingCommand*>(i)->fragmentLength;
  }
  ps.countedIn = round_;
}

std::size_t EnetRoomServer::Backlog(ConnId conn) {
  auto it = peers_.find(conn);
  // A peer on its way out takes nothing more.
  if (it == peers_.end()) return std::numeric_limits<std::size_t>::max();
  CountQueued(it->second);
  return it->second.queuedBytes + it->second.peer->reliableDataInTransit;
}

void EnetRoomServer::DropSilentPeers() {
  // ENet itself lets a silent peer go only at its next retransmission, which backs off: a
  // 5 s timeout took 7 to 11 s. A message from the peer or its acknowledgement of ours (of
  // our pings, on a quiet link) counts as a word from it, so the setting holds to within
  // this sweep.
  const enet_uint32 now = enet_time_get();
  std::vector<ConnId> silent;
  for (const auto& [c, p] : peers_) {
    if (p.peer->state != ENET_PEER_STATE_CONNECTED) continue;
    if (enetx::SilentFor(*p.peer, p.heardAt, now) > settings_.timeoutMs) silent.push_back(c);
  }
  for (ConnId c : silent) {
    ENetPeer* peer = peers_[c].peer;
    Log("connection " + std::to_string(c) + " sent nothing for " + std::to_string(settings_.timeoutMs) +
        " ms; lost");
    peer->data = nullptr;
    peers_.erase(c);
    enet_peer_reset(peer);
    core_.Closed(c, true);
  }
}

void EnetRoomServer::WeighQueues() {
  std::size_t total = 0;
  std::vector<std::pair<std::size_t, ConnId>> heaviest;
  for (auto& [c, ps] : peers_) {
    ps.countedIn = 0;  // counted afresh
    CountQueued(ps);
    const std::size_t held = ps.queuedBytes + ps.peer->reliableDataInTransit + ps.peer->totalWaitingData;
    total += held;
    if (queueShare_ != 0 && held > 0) heaviest.emplace_back(held, c);
  }
  if (queueShare_ != 0 && total > queueShare_) {
    Log("the connections' queues hold " + std::to_string(total >> 10) + " KiB, past their share of the memory budget (" +
        std::to_string(queueShare_ >> 10) + " KiB): those holding the most are dropped");
    std::sort(heaviest.begin(), heaviest.end(), std::greater<>());
    for (const auto& [held, c] : heaviest) {
      if (total <= queueShare_) break;
      total -= held;
      ++counters_.shedForMemory;
      slow_.push_back(c);
    }
  }
  queuedTotal_ = total;
  core_.SetTransportBytes(total);
}

// Loops until the list is empty because Closed informs the rest of the room, and those sends may
// find further slow peers.
void EnetRoomServer::DropSlowPeers() {
  while (!slow_.empty()) {
    const ConnId c = slow_.back();
    slow_.pop_back();
    auto it = peers_.find(c);
    if (it == peers_.end()) continue;
    Log("connection " + std::to_string(c) + " cannot keep up with what it is sent; disconnected");
    ENetPeer* peer = it->second.peer;
    peer->data = nullptr;
    peers_.erase(it);
    // Discards the peer's queue and raises no disconnect event, so the core is told on the next
    // line. The peer has left peers_ by then, and sends caused by Closed skip it.
    enet_peer_disconnect_now(peer, enetx::kGoodbyeData);
    core_.Closed(c, false);
  }
}

void EnetRoomServer::Close(ConnId conn) {
  auto it = peers_.find(conn);
  if (it == peers_.end()) return;
  ENetPeer* peer = it->second.peer;
  peer->data = nullptr;
  peers_.erase(it);
  // Later: the goodbye queued before it still goes out. A peer that does not take it lets
  // the slot go after the handshake timeout, not the full one.
  const enet_uint32 t = settings_.handshakeTimeoutMs;
  enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, t, t);
  enet_peer_disconnect_later(peer, enetx::kGoodbyeData);
}

void EnetRoomServer::Log(const std::string& line) {
  if (log_) log_(line);
}

}  // namespace pr
