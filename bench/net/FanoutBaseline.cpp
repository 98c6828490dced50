/*
 * Relays each player's view to the rest of its group over plain ENet, and holds the client side
 * that speaks to that relay. A player's hello on channel 0 puts its peer in a group and is
 * answered with a welcome, which marks the player ready; views then travel on channel 1 and are
 * passed on unread. The server keeps the group number in the peer's data pointer and the members
 * in a table indexed by that number, and the two must change together.
 */
#include "net/FanoutBaseline.h"

#include <poll.h>

#include <cstring>
#include <vector>

namespace pr::load {
namespace {

constexpr uint32_t kHello = 0x4f4c4548;  // "HELO"
constexpr uint32_t kWelcome = 0x4b4f4b4f;
constexpr uint32_t kView = 0x57454956;  // "VIEW"

struct Hello {
  uint32_t kind;
  uint32_t group;
};

// 40 bytes, as a character's position and rotation would be.
struct View {
  uint32_t kind;
  uint32_t group;
  uint32_t sender;
  uint32_t seq;
  int64_t sentNs;
  float position[3];
  uint32_t rotation;  // smallest-three packed quaternion
};
// Views are copied to and from packets as raw bytes, so the struct must hold no padding: 16 bytes
// of integers, 8 of time, 12 of position and 4 of rotation.
static_assert(sizeof(View) == 40);

// Group 0 is a real group, so a null data pointer can't stand for "none".
constexpr uintptr_t kNoGroup = UINTPTR_MAX;

}  // namespace

void RunFanoutServer(const std::vector<ENetHost*>& hosts, const std::atomic<bool>& stop, int64_t deadlineNs) {
  std::vector<std::vector<ENetPeer*>> groups;
  // Must run before a peer changes group or its slot is reused, or views would still go to it. A
  // second call finds kNoGroup and does nothing.
  auto leave = [&](ENetPeer* peer) {
    auto g = reinterpret_cast<uintptr_t>(peer->data);
    if (g == kNoGroup || g >= groups.size()) return;
    std::erase(groups[g], peer);
    peer->data = reinterpret_cast<void*>(kNoGroup);
  };
  ENetEvent event;
  std::vector<pollfd> fds;
  for (ENetHost* host : hosts) fds.push_back(pollfd{host->socket, POLLIN, 0});
  while (!stop && NowNs() < deadlineNs) {
    // With several hosts the wait is here, on all sockets at once, and each host is then serviced
    // without waiting; a single host waits inside enet_host_service instead.
    if (hosts.size() > 1) poll(fds.data(), fds.size(), 5);
    for (ENetHost* host : hosts) {
    int r = enet_host_service(host, &event, hosts.size() > 1 ? 0 : 5);
    while (r > 0) {
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
          event.peer->data = reinterpret_cast<void*>(kNoGroup);
          enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
          break;
        case ENET_EVENT_TYPE_DISCONNECT:
          leave(event.peer);
          break;
        case ENET_EVENT_TYPE_RECEIVE: {
          ENetPacket* packet = event.packet;
          auto g = reinterpret_cast<uintptr_t>(event.peer->data);
          if (event.channelID == 0 && packet->dataLength == sizeof(Hello)) {
            Hello hello;
            std::memcpy(&hello, packet->data, sizeof hello);
            // The bound on the group number limits how far a hello can grow the table: group 7 in
            // an empty table makes 8 entries.
            if (hello.kind == kHello && hello.group < 100'000) {
              leave(event.peer);
              if (groups.size() <= hello.group) groups.resize(hello.group + 1);
              groups[hello.group].push_back(event.peer);
              event.peer->data = reinterpret_cast<void*>(uintptr_t(hello.group));
              const uint32_t welcome = kWelcome;
              enet_peer_send(event.peer, 0,
                             enet_packet_create(&welcome, sizeof welcome, ENET_PACKET_FLAG_RELIABLE));
            }
          } else if (event.channelID == 1 && g != kNoGroup) {
            // One packet queued to every other member: ENet frees it after the last send.
            for (ENetPeer* other : groups[g])
              if (other != event.peer) enet_peer_send(other, 1, packet);
          }
          // A hello, or a view with nobody to send it to, was queued nowhere, so ENet won't free
          // it.
          if (packet->referenceCount == 0) enet_packet_destroy(packet);
          break;
        }
        case ENET_EVENT_TYPE_NONE:
          break;
      }
      r = enet_host_check_events(host, &event);
    }
    }
    // What was queued to peers of the other hosts leaves now too.
    for (ENetHost* host : hosts) enet_host_flush(host);
  }
}

void FanoutProtocol::Start(Player& p) {
  Hello hello{kHello, p.room};
  enet_peer_send(p.peer, 0, enet_packet_create(&hello, sizeof hello, ENET_PACKET_FLAG_RELIABLE));
}

// Only another player's view yields an arrival. Its send time is handed back unchanged, for the
// caller to take the latency from.
std::optional<Arrival> FanoutProtocol::Receive(Player& p, std::span<const uint8_t> data,
                                               uint8_t channel) {
  if (channel == 0 && data.size() == sizeof(uint32_t)) {
    p.ready = true;
    return std::nullopt;
  }
  if (channel != 1 || data.size() != sizeof(View)) return std::nullopt;
  View view;
  std::memcpy(&view, data.data(), sizeof view);
  if (view.kind != kView || view.sender == p.id) return std::nullopt;
  return Arrival{view.sentNs};
}

void FanoutProtocol::SendView(Player& p, int64_t sentNs) {
  // Braced initialisers run left to right, so the position already sees the raised counter: with
  // seq at 4, the view carries seq 4 and a last coordinate of 5.
  View view{kView, p.room, p.id, p.seq++, sentNs, {float(p.seat), 1.5f, float(p.seq)}, 0};
  enet_peer_send(p.peer, 1, enet_packet_create(&view, sizeof view, 0));
}

}  // namespace pr::load
