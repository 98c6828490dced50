/*
 * Carries a game client's messages to a room server over one ENet peer and turns ENet's events
 * into calls on RoomClient. ConnectTo only starts a connection; Poll must then run repeatedly to
 * complete it, deliver messages and notice a loss. Transmit sends only while peer_ is set and
 * linked_ is true. A redirect's address in movedHost_ overrides the settings until an open that is
 * not a rejoin clears it. The free functions at the end fill and check the server settings.
 */
#include "platform/net/enet/EnetNetwork.h"

#include <charconv>
#include <cstdlib>

#include "platform/core/Engine.h"
#include "platform/net/wire/Wire.h"

namespace pr {

EnetNetwork::EnetNetwork(Engine& engine) : RoomClient(engine) {}

EnetNetwork::~EnetNetwork() {
  // The goodbye comes first: Teardown resets the peer, after which nothing can be sent.
  CloseConnection();
  Teardown();
}

std::string EnetNetwork::ServerAddress() const {
  if (!movedHost_.empty()) return movedHost_ + ":" + std::to_string(movedPort_);
  ServerSettings& s = const_cast<EnetNetwork*>(this)->settings();
  return (s.address.empty() ? std::string(kDefaultServerAddress) : s.address) + ":" +
         std::to_string(s.port == 0 ? kDefaultServerPort : s.port);
}

bool EnetNetwork::OpenConnection() {
  // A rejoin goes to the server that holds the seat; anything else to the settings' server.
  if (rejoining() && !movedHost_.empty()) return ConnectTo(movedHost_, movedPort_);
  movedHost_.clear();
  ServerSettings& s = settings();
  return ConnectTo(s.address.empty() ? kDefaultServerAddress : s.address, s.port == 0 ? kDefaultServerPort : s.port);
}

// The text is parsed before anything is closed, so a malformed address leaves the present
// connection running. True means only that the new attempt has begun.
bool EnetNetwork::MoveConnection(const std::string& address) {
  ServerSettings target;
  std::string error;
  if (!ParseServerSettings(address, target, error) || target.address.empty() || target.port == 0) {
    engine().log().Error(LogText("network: '", address, "' is not a server address: ", error));
    return false;
  }
  CloseConnection();
  Teardown();
  if (!ConnectTo(target.address, target.port)) return false;
  movedHost_ = target.address;
  movedPort_ = target.port;
  return true;
}

bool EnetNetwork::ConnectTo(const std::string& host, std::uint16_t port) {
  std::string error;
  ENetAddress addr{};
  // Resolved before Teardown, so a failed lookup leaves an existing host as it was.
  if (!enetx::EnsureEnet(error) || !enetx::Resolve(host, port, addr, error)) {
    engine().log().Error(LogText("network: cannot connect: ", error));
    return false;
  }
  Teardown();
  host_ = enet_host_create(nullptr, 1, enetx::kChannels, 0, 0);
  if (!host_) {
    engine().log().Error("network: cannot connect: no UDP socket");
    return false;
  }
  peer_ = enet_host_connect(host_, &addr, enetx::kChannels, 0);
  if (!peer_) {
    Teardown();
    engine().log().Error("network: cannot connect: ENet has no peer to spare");
    return false;
  }
  // A limit of 0 picks ENet's default; equal minimum and maximum make timeoutMs_ the bound, for
  // the connect attempt too. A later SetTimeout changes Poll's silence check at once, but this
  // timer only at the next connect.
  enet_peer_timeout(peer_, 0, timeoutMs_, timeoutMs_);
  enet_host_flush(host_);
  return true;
}

void EnetNetwork::CloseConnection() {
  if (!peer_) return;
  if (linked_) {
    // The data value lets the server tell a deliberate leave from a loss. ENet raises no local
    // disconnect event for this, so Poll will not report it.
    enet_peer_disconnect_now(peer_, enetx::kGoodbyeData);
    enet_host_flush(host_);
  } else {
    enet_peer_reset(peer_);
  }
  peer_ = nullptr;
  linked_ = false;
}

void EnetNetwork::Abandon() {
  Teardown();
  ConnectionEnded(DisconnectCause::ConnectionLost, "");
}

// May be called repeatedly. The peer lives in the host's memory, so peer_ must not outlast
// enet_host_destroy.
void EnetNetwork::Teardown() {
  if (peer_) enet_peer_reset(peer_);
  peer_ = nullptr;
  linked_ = false;
  if (host_) enet_host_destroy(host_);
  host_ = nullptr;
}

void EnetNetwork::Transmit(server::ClientMessage message) {
  if (!peer_ || !linked_) return;  // nothing to carry it; the game hears of the loss
  const std::vector<std::byte> bytes = wire::Encode(message);
  if (bytes.size() > wire::kMaxMessageBytes) {
    engine().log().Error(LogText("network: not sent: a message of ", bytes.size(), " bytes is over the limit of ",
                                 wire::kMaxMessageBytes));
    return;
  }
  const bool stream = server::IsUnreliable(message);
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), stream ? 0 : ENET_PACKET_FLAG_RELIABLE);
  // ENet owns the packet only once the send succeeds; after a failure it is still ours to free.
  if (p && enet_peer_send(peer_, stream ? enetx::kStreamChannel : enetx::kReliableChannel, p) != 0)
    enet_packet_destroy(p);
}

void EnetNetwork::Poll() {
  if (!host_) return;
  ENetEvent e;
  // host_ is tested again each turn because handling an event can destroy it, as the disconnect
  // case does.
  while (host_ && enet_host_service(host_, &e, 0) > 0) {
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT:
        // Set before SendHello, since Transmit drops everything while linked_ is false.
        linked_ = true;
        heardAt_ = enet_time_get();
        enetx::KeepUnreliablePackets(e.peer);
        SendHello();
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        heardAt_ = enet_time_get();
        std::string error;
        const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(e.packet->data),
                                               e.packet->dataLength);
        if (auto m = wire::DecodeServerMessage(bytes, error))
          Receive(std::move(*m));
        else
          engine().log().Error(LogText("network: a message from the server did not decode: ", error));
        enet_packet_destroy(e.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        // Read before it is cleared: it separates a lost connection from a server that never
        // answered.
        const bool wasLinked = linked_;
        peer_ = nullptr;
        linked_ = false;
        Teardown();
        if (wasLinked)
          ConnectionEnded(DisconnectCause::ConnectionLost, "");
        else
          ConnectionEnded(DisconnectCause::ServerUnreachable, "no room server answers at " + ServerAddress());
        break;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
  // A server that has sent nothing for the timeout is gone, whatever ENet's backed-off
  // retransmissions would wait for; the server's pings keep a quiet link alive.
  if (linked_ && peer_ && enetx::SilentFor(*peer_, heardAt_, enet_time_get()) > timeoutMs_) {
    // The comparison is strict: at the default 5000, a silence of 5000 ms is kept and 5001 ends
    // it.
    engine().log().Warning(LogText("network: the room server sent nothing for ", timeoutMs_, " ms; connection lost"));
    Teardown();
    ConnectionEnded(DisconnectCause::ConnectionLost, "");
    return;
  }
  if (host_) enet_host_flush(host_);
}

void EnetNetwork::NetworkOut() {
  RoomClient::NetworkOut();
  if (host_) enet_host_flush(host_);
}

// --- settings -------------------------------------------------------------------------------

bool ParseServerSettings(const std::string& text, ServerSettings& settings, std::string& error) {
  std::string host = text;
  std::uint16_t port = settings.port;
  // Split at the last colon: "play:7000" sets both parts, ":7000" keeps the address and "play"
  // keeps the port.
  if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string p = text.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
    // The end check refuses "70x", and "play:" fails for having no digits. 65536 is refused here,
    // before the cast could wrap it to 0.
    if (ec != std::errc{} || end != p.data() + p.size() || value == 0 || value > 65535) {
      error = "'" + p + "' is not a port (1 to 65535)";
      return false;
    }
    port = static_cast<std::uint16_t>(value);
  }
  if (!host.empty()) settings.address = host;
  settings.port = port;
  return true;
}

bool ServerSettingsFromEnvironment(ServerSettings& settings, std::string& error) {
  ServerSettings s = settings;
  if (const char* v = std::getenv("PR_SERVER"); v && *v)
    if (!ParseServerSettings(v, s, error)) return error = "PR_SERVER: " + error, false;
  // Read second, so it wins: PR_SERVER=play:7000 with PR_SERVER_PORT=8000 gives play:8000. Both
  // work on the copy, which replaces the settings only when neither fails.
  if (const char* v = std::getenv("PR_SERVER_PORT"); v && *v)
    if (!ParseServerSettings(std::string(":") + v, s, error)) return error = "PR_SERVER_PORT: " + error, false;
  settings = s;
  return true;
}

bool ServerHostResolves(const ServerSettings& settings, std::string& error) {
  ENetAddress addr{};
  return enetx::EnsureEnet(error) &&
         enetx::Resolve(settings.address.empty() ? kDefaultServerAddress : settings.address,
                        settings.port == 0 ? kDefaultServerPort : settings.port, addr, error);
}

std::unique_ptr<Network> MakeOnlineNetwork(Engine& engine, const ServerSettings& settings) {
  auto n = std::make_unique<EnetNetwork>(engine);
  n->settings() = settings;
  return n;
}

}  // namespace pr
