#pragma once
// A device's client of a room server, whatever carries its messages. It turns the game's
// requests into messages for the room core and the core's answers into callbacks, room
// state, remote calls, creations and stream reads, so that every transport (the in-process
// loopback hub, ENet over UDP) behaves alike. Requests go out at once; what the server
// says waits in an inbox for the next network-in step. View streams go out at `sendRate`
// per second from the views this peer owns.
#include <cstdint>
#include <deque>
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
  // A message from the server, handled at the next network-in step.
  void Receive(server::ServerMessage message);
  // The transport lost the connection: the game hears OnDisconnected(cause) after what
  // already arrived.
  void ConnectionEnded(DisconnectCause cause, std::string reason);

 private:
  bool ReadyForRoom(const char* request);
  void Handle(server::ServerMessage& m);
  void LoadFromRoom(const std::string& level);
  bool LevelLoaded();
  void RunRemoteCall(int viewID, const std::string& method, const Args& args);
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
};

}  // namespace pr
