/*
 * Answers room requests on the device itself, with no server behind them. The constructor enters a
 * room at once, and a join, create or leave replaces it through OwnRoom before the request
 * returns, while the matching callback is posted for the next network-in step. Connection and
 * lobby are mere flags: they gate the join and create requests, but not leaving, remote calls or
 * instantiation, and disconnecting keeps the current room.
 */
#include "platform/net/OfflineNetwork.h"

#include "platform/core/Engine.h"
#include "platform/net/NetworkView.h"

namespace pr {

namespace {
// The room a device starts in: one player, closed to others, not listed.
RoomOptions DefaultRoom() {
  RoomOptions o;
  o.maxPlayers = 1;
  o.isOpen = false;
  o.isVisible = false;
  return o;
}
}  // namespace

OfflineNetwork::OfflineNetwork(Engine& engine) : Network(engine) {
  // The local player is filled in before OwnRoom, which copies it into the room's player list.
  local().actorNumber = kLocalActor;
  local().isLocal = true;
  OwnRoom(kRoomName, DefaultRoom());
}

void OfflineNetwork::OwnRoom(std::string name, const RoomOptions& options) {
  EnterRoom(std::move(name), options, {LocalPlayer()}, kLocalActor);
}

bool OfflineNetwork::Ready(const char* request) {
  if (connected_) return true;
  engine().log().Error(LogText("network: ", request, " before connecting"));
  return false;
}

bool OfflineNetwork::ConnectUsingSettings() {
  if (connected_) {
    // A second connect counts as a failed request: no callback follows it.
    engine().log().Warning("network: already connected");
    return false;
  }
  connected_ = true;
  Post([](NetworkCallbacks& c) { c.OnConnectedToMaster(); });
  return true;
}

void OfflineNetwork::Disconnect() {
  if (!connected_) return;
  connected_ = false;
  inLobby_ = false;
  Post([](NetworkCallbacks& c) { c.OnDisconnected(DisconnectCause::ClientRequest); });
}

bool OfflineNetwork::JoinLobby() {
  if (!Ready("joining the lobby")) return false;
  // Already being in the lobby is a success, but OnJoinedLobby is not posted again.
  if (inLobby_) return true;
  inLobby_ = true;
  // No other device, so the list stays empty and no update follows.
  Post([](NetworkCallbacks& c) { c.OnJoinedLobby(); });
  return true;
}

bool OfflineNetwork::JoinRandomRoom() {
  if (!Ready("joining a random room")) return false;
  OwnRoom(kRoomName, DefaultRoom());
  Post([](NetworkCallbacks& c) { c.OnJoinedRoom(); });
  return true;
}

bool OfflineNetwork::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (!Ready("creating a room")) return false;
  ++createdRooms_;
  // Named rooms count too: after one named room, a create with an empty name gives number 2.
  OwnRoom(name.empty() ? LogText(kRoomName, " ", createdRooms_) : name, options);
  Post([](NetworkCallbacks& c) { c.OnCreatedRoom(); });
  // Posted after OnCreatedRoom, the same order in which RoomClient reports a room it created.
  Post([](NetworkCallbacks& c) { c.OnJoinedRoom(); });
  return true;
}

bool OfflineNetwork::JoinRoom(const std::string& name) {
  if (!Ready("joining a room")) return false;
  if (name.empty()) {
    engine().log().Error("network: joining a room needs a room name");
    return false;
  }
  // Any name that is not empty succeeds, and the room gets the closed one-player defaults.
  OwnRoom(name, DefaultRoom());
  Post([](NetworkCallbacks& c) { c.OnJoinedRoom(); });
  return true;
}

bool OfflineNetwork::JoinOrCreateRoom(const std::string& name, const RoomOptions& options) {
  if (!Ready("joining or creating a room")) return false;
  if (name.empty()) {
    engine().log().Error("network: joining or creating a room needs a room name");
    return false;
  }
  // There is never an existing room to join, so this always creates, and both OnCreatedRoom and
  // OnJoinedRoom follow.
  return CreateRoom(name, options);
}

bool OfflineNetwork::LeaveRoom() {
  // The device never stands outside a room offline: it is back in its own at once.
  OwnRoom(kRoomName, DefaultRoom());
  Post([](NetworkCallbacks& c) { c.OnLeftRoom(); });
  return true;
}

void OfflineNetwork::LoadLevel(const std::string& sceneName) { engine().LoadScene(sceneName); }

bool OfflineNetwork::Rpc(NetworkView& view, std::string_view method, RpcTarget target, Args args) {
  switch (target) {
    case RpcTarget::All:
    case RpcTarget::AllBuffered:
    case RpcTarget::MasterClient:  // this device is the master
      return RunRpcHere(view, method, args, LocalActorNumber());
    case RpcTarget::Others:
    case RpcTarget::OthersBuffered:
      return true;  // nobody else to reach; there is no later joiner to buffer for
  }
  // Reached only by a value outside the enum, as every named target returns above.
  return false;
}

SceneObject* OfflineNetwork::Instantiate(const std::string& templateName, const Vec3& position, const Quat& rotation,
                                         int /*group*/, Args data) {
  return InstantiateHere(templateName, position, rotation, kLocalActor, std::move(data));
}

void OfflineNetwork::Destroy(SceneObject& obj) { engine().Destroy(obj); }

}  // namespace pr
