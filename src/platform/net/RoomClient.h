#pragma once
// A device's client of a room server, whatever carries its messages. It turns the game's
// requests into messages for the room core and the core's answers into callbacks, room
// state, remote calls, creations and stream reads, so that every transport (the in-process
// loopback hub, ENet over UDP) behaves alike. Requests go out at once; what the server
// says waits in an inbox for the next network-in step. View streams go out at `sendRate`
// per second from the views this peer owns.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"
#include "platform/net/server/RoomMessages.h"
#include "platform/net/wire/Wire.h"

namespace pr {

class RoomClient : public Network {
 public:
  // What waits for the next network-in step; past it, stale stream states go first.
  static constexpr std::size_t kMaxInbox = 20000;

  explicit RoomClient(Engine& engine);
  ~RoomClient() override;

  bool IsOfflineMode() const override { return false; }

  bool ConnectUsingSettings() override;
  void Disconnect() override;
  bool IsConnected() const override { return connected_; }

  bool JoinLobby() override;
  bool InLobby() const override { return inLobby_; }
  bool JoinRandomRoom() override;
  bool CreateRoom(const std::string& name, const RoomOptions& options) override;
  bool JoinRoom(const std::string& name) override;
  bool JoinOrCreateRoom(const std::string& name, const RoomOptions& options) override;
  bool LeaveRoom() override;
  // While the connection is lost, the room and its objects stay as they were (InRoom() still
  // holds, IsConnected() does not) until this takes the seat back or LeaveRoom lets it go.
  bool ReconnectAndRejoin() override;

  void LoadLevel(const std::string& sceneName) override;

  bool Rpc(NetworkView& view, std::string_view method, RpcTarget target, Args args = {}) override;
  SceneObject* Instantiate(const std::string& templateName, const Vec3& position, const Quat& rotation,
                           int group = 0, Args data = {}) override;
  void Destroy(SceneObject& obj) override;

  void NetworkIn() override;
  void NetworkOut() override;

  // The seat this device holds: the room, its actor and the token for a rejoin.
  const std::string& seatRoom() const { return seatRoom_; }
  int seatActor() const { return seatActor_; }
  std::uint64_t seatToken() const { return seatToken_; }

 protected:
  void ChangeRoom(RoomField field, int value) override;

  // --- the transport's side ---------------------------------------------------------------
  // Starts a connection; the transport calls SendHello once it can carry messages.
  virtual bool OpenConnection() = 0;
  // Ends the connection (the server sees this peer leave).
  virtual void CloseConnection() = 0;
  virtual void Transmit(server::ClientMessage message) = 0;
  // Called by NetworkIn before the inbox is handled: the transport fetches what arrived.
  virtual void Poll() {}
  void SendHello();
  // Moves the connection to the server at `address` ("host:port") that holds the room of a
  // redirect; SendHello follows once it carries messages. False where the transport cannot.
  virtual bool MoveConnection(const std::string& /*address*/) { return false; }
  // The next connection takes a held seat back (on the server that holds it).
  bool rejoining() const { return rejoin_; }
  // A message from the server, handled at the next network-in step.
  void Receive(server::ServerMessage message);
  // The transport lost the connection: the game hears OnDisconnected(cause) after what
  // already arrived.
  void ConnectionEnded(DisconnectCause cause, std::string reason);

 private:
  bool ReadyForRoom(const char* request);
  // A room request, kept until it is answered: a reservation that ran out asks it again.
  void Request(server::ClientMessage m);
  bool RetryReservation(const server::RequestFailed& m);
  void Handle(server::ServerMessage& m);
  void On(server::Welcome& m);
  void On(server::Goodbye& m);
  void On(server::LobbyJoined& m);
  void On(server::LobbyLeft& m);
  void On(server::RoomListUpdate& m);
  void On(server::RoomJoined& m);
  void On(server::RequestFailed& m);
  void On(server::PlayerEntered& m);
  void On(server::PlayerLeft& m);
  void On(server::PlayerActivity& m);
  void On(server::MasterSwitched& m);
  void On(server::RoomChanged& m);
  void On(server::LevelChange& m);
  void On(server::RpcEvent& m);
  void On(server::CreatedEvent& m);
  void On(server::DestroyedEvent& m);
  void On(server::StreamEvent& m);
  void On(server::RoomLeft& m);
  void On(server::Refused& m);
  void On(server::Redirect& m);
  void On(server::RoomDirectoryListing& m);
  void LoadFromRoom(const std::string& level);
  bool LevelLoaded();
  void RunRemoteCall(int viewID, const std::string& method, const Args& args, int sender);
  void LeftRoomHere();
  void BackInRoom(const server::RoomJoined& m);

  std::deque<server::ServerMessage> inbox_;
  bool connected_ = false;
  bool connecting_ = false;
  bool inLobby_ = false;
  bool joining_ = false;      // a room request is under way
  std::string loadingLevel_;  // messages wait while this level loads
  double nextStreamAt_ = 0.0;
  bool heldRoom_ = false;  // in a room whose connection dropped
  bool rejoin_ = false;    // the next hello asks for the seat back
  std::string seatRoom_;
  int seatActor_ = 0;
  std::uint64_t seatToken_ = 0;
  std::optional<server::ClientMessage> request_;  // the room request under way
  server::Redirect redirect_;  // the last one followed
  bool moving_ = false;        // the connection goes to the room's server
  bool reservedJoin_ = false;  // a JoinReservedRequest waits for its answer
  bool retried_ = false;       // the request was asked again after a reservation ran out
};

}  // namespace pr
