// partyrace rooms: a room server's lobby as a client sees it, with where each room lives
// (the server that holds it, when several processes share one directory).
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>

#include "app/Commands.h"
#include "platform/net/enet/EnetNetwork.h"
#include "platform/net/enet/EnetSupport.h"
#include "platform/net/wire/Wire.h"

namespace pr {

namespace {

using namespace server;

// One connection that says hello, asks for the directory and gathers its pieces.
class RoomsQuery {
 public:
  // Cleans up for every return in Run, which can therefore leave at any step. The peer belongs to
  // the host, so the goodbye has to go out before the host is destroyed.
  ~RoomsQuery() {
    if (peer_) enet_peer_disconnect_now(peer_, enetx::kGoodbyeData);
    if (host_) {
      enet_host_flush(host_);
      enet_host_destroy(host_);
    }
  }

  // True only once a listing without `more` has arrived. On false, `rooms` may already hold some
  // of the pieces.
  bool Run(const RoomsOptions& opt, std::vector<ListedRoom>& rooms, std::string& error) {
    std::string ticket;
    // The comma expression sets the message and then returns false; the same form is used
    // throughout this method.
    if (!opt.ticketFile.empty() && !ReadTicketFile(opt.ticketFile, ticket, error))
      return error = "--ticket: " + error, false;
    ServerSettings target;
    if (!ParseServerSettings(opt.server, target, error)) return error = "--server: " + error, false;
    // Used in messages only. The defaults for an empty address and port 0 are applied again for
    // Resolve and must stay the same in both places.
    const std::string where = (target.address.empty() ? std::string(kDefaultServerAddress) : target.address) + ":" +
                              std::to_string(target.port == 0 ? kDefaultServerPort : target.port);
    ENetAddress addr{};
    if (!enetx::EnsureEnet(error) ||
        !enetx::Resolve(target.address.empty() ? kDefaultServerAddress : target.address,
                        target.port == 0 ? kDefaultServerPort : target.port, addr, error))
      return false;
    host_ = enet_host_create(nullptr, 1, enetx::kChannels, 0, 0);
    if (!host_) return error = "no UDP socket", false;
    // This only begins the handshake; nothing can be asked until the CONNECT event below.
    peer_ = enet_host_connect(host_, &addr, enetx::kChannels, 0);
    if (!peer_) return error = "ENet has no peer to spare", false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(opt.timeout);
    bool welcomed = false;
    ENetEvent e;
    // One deadline covers the whole exchange, not each message. The 20 ms wait per pass bounds how
    // late it is noticed.
    while (std::chrono::steady_clock::now() < until) {
      if (enet_host_service(host_, &e, 20) <= 0) continue;
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        Send(Hello{kProtocolVersion, opt.gameVersion, "partyrace rooms", ticket});
      } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
        // ENet has already reset the peer, so the destructor must not disconnect it again.
        peer_ = nullptr;
        // A disconnect before the welcome also covers a connection attempt that got no reply,
        // hence the different text.
        return error = welcomed ? "the server at " + where + " closed the connection"
                                : "no room server answers at " + where,
               false;
      } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        std::string why;
        auto m = wire::DecodeServerMessage(
            std::span<const std::byte>(reinterpret_cast<const std::byte*>(e.packet->data), e.packet->dataLength), why);
        // A received packet is ours to free; doing it here covers every return below.
        enet_packet_destroy(e.packet);
        if (!m) return error = "a message from " + where + " did not decode: " + why, false;
        if (std::holds_alternative<Welcome>(*m)) {
          welcomed = true;
          Send(ListRoomsRequest{});
        } else if (const auto* g = std::get_if<Goodbye>(&*m)) {
          return error = "the server at " + where + " refused: " + g->reason, false;
        } else if (const auto* l = std::get_if<RoomDirectoryListing>(&*m)) {
          // A directory may come in several pieces, which are appended until one says that no more
          // follow.
          rooms.insert(rooms.end(), l->rooms.begin(), l->rooms.end());
          if (!l->more) return true;
        }
      }
    }
    char seconds[32];
    // %g drops needless zeros: 5.0 prints as "5" and 2.5 as "2.5".
    std::snprintf(seconds, sizeof seconds, "%g", opt.timeout);
    error = "no answer from " + where + " within " + seconds + " s";
    return false;
  }

 private:
  void Send(const ClientMessage& m) {
    const auto bytes = wire::Encode(m);
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet takes over the packet only when the send succeeds, so a refused one is freed here. The
    // flush sends it now instead of at the next service call.
    if (p && enet_peer_send(peer_, enetx::kReliableChannel, p) != 0) enet_packet_destroy(p);
    enet_host_flush(host_);
  }

  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
};

}  // namespace

int RunRooms(const RoomsOptions& opt, std::ostream& out, std::ostream& err) {
  std::vector<ListedRoom> rooms;
  std::string error;
  RoomsQuery query;
  // A failed query prints no rooms, even if some pieces arrived before the failure.
  if (!query.Run(opt, rooms, error)) {
    err << "partyrace rooms: " << error << "\n";
    return 3;
  }
  if (opt.json) {
    for (const ListedRoom& r : rooms) {
      nlohmann::json j{{"name", r.info.name},     {"players", r.info.playerCount}, {"max", r.info.maxPlayers},
                       {"open", r.info.isOpen},   {"visible", r.info.isVisible},   {"listed", !r.info.removedFromList},
                       {"server", r.server},      {"address", r.address},
                       {"state", r.draining ? "draining" : "serving"}};
      // One object per line, not an array. Without the replace handler, a name with invalid UTF-8
      // would make dump throw.
      out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
    return 0;
  }
  out << rooms.size() << (rooms.size() == 1 ? " room" : " rooms") << "\n";
  for (const ListedRoom& r : rooms) {
    // Dumping the name as JSON adds quotes and escapes line breaks and other control characters,
    // so each room keeps to one line.
    out << "  " << nlohmann::json(r.info.name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "  "
        << r.info.playerCount << "/" << int(r.info.maxPlayers) << (r.info.isOpen ? " open" : " closed")
        << (r.info.isVisible ? "" : " hidden") << "  on " << (r.server.empty() ? "this server" : r.server)
        << (r.address.empty() ? "" : " (" + r.address + ")") << (r.draining ? ", draining" : "") << "\n";
  }
  return 0;
}

}  // namespace pr
