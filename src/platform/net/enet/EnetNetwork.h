#pragma once
// The game's client of a room server over UDP (ENet). It is a RoomClient, so it behaves as
// the loopback client does; the server's address and port come from Network::settings()
// (ServerSettings), which ServerSettingsFromEnvironment and the app's options fill in.
//
//   ServerSettings s;                         // 127.0.0.1:7777 when left empty
//   ServerSettingsFromEnvironment(s);          // PR_SERVER=host[:port], PR_SERVER_PORT
//   UseNetwork(engine, MakeOnlineNetwork(engine, s));
//   Net(engine).SetGameVersion("2.2.4");
//   Net(engine).ConnectUsingSettings();        // OnConnectedToMaster follows
#include <memory>
#include <string>

#include "platform/net/RoomClient.h"
#include "platform/net/enet/EnetSupport.h"

namespace pr {

inline constexpr const char* kDefaultServerAddress = "127.0.0.1";
inline constexpr std::uint16_t kDefaultServerPort = 7777;

class EnetNetwork : public RoomClient {
 public:
  explicit EnetNetwork(Engine& engine);
  ~EnetNetwork() override;

  // The server it connects to (after defaults), as "host:port".
  std::string ServerAddress() const;
  // A server that sends nothing for this long is lost (default 5 s).
  void SetTimeout(std::uint32_t ms) { timeoutMs_ = ms; }
  // ENet's smoothed round trip to the server in ms; 0 while not connected.
  std::uint32_t roundTripMs() const { return linked_ && peer_ ? peer_->roundTripTime : 0; }

  void NetworkOut() override;
  // Lets the connection go without a word, as a device that crashes or loses its network
  // does: the server notices only by its timeout.
  void Abandon();

 protected:
  bool OpenConnection() override;
  bool MoveConnection(const std::string& address) override;
  void CloseConnection() override;
  void Transmit(server::ClientMessage message) override;
  void Poll() override;

 private:
  void Teardown();
  bool ConnectTo(const std::string& host, std::uint16_t port);

  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool linked_ = false;  // ENet's connect has completed
  std::uint32_t timeoutMs_ = 5000;
  std::uint32_t heardAt_ = 0;  // ENet time of the server's latest word
  // Where the connection goes when it is not the settings' server: the server that holds
  // this device's room, after a redirect (a rejoin goes there too).
  std::string movedHost_;
  std::uint16_t movedPort_ = 0;
};

// Fills what the environment says: PR_SERVER ("host" or "host:port") and PR_SERVER_PORT.
// False (with `error`) for a value that is not an address or a port; the settings keep what
// they had then.
bool ServerSettingsFromEnvironment(ServerSettings& settings, std::string& error);
// "host", "host:port" or ":port" into the settings; false (with `error`) when malformed.
bool ParseServerSettings(const std::string& text, ServerSettings& settings, std::string& error);

// False (with `error`) when the server's host name does not resolve, so no connection can
// be tried; an address needs no lookup.
bool ServerHostResolves(const ServerSettings& settings, std::string& error);

// The device's client of the room server named by `settings`.
std::unique_ptr<Network> MakeOnlineNetwork(Engine& engine, const ServerSettings& settings);

}  // namespace pr
