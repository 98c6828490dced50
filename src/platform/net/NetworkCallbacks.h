#pragma once
// Room service callbacks. A component that derives from this interface as well as from
// Component receives them while it is enabled and its object active, in engine order. They
// arrive on the main thread at the network-in step of a frame, never inside the request
// that caused them.
//
//   class MenuManager : public Component, public NetworkCallbacks {
//     void OnConnectedToMaster() override { ... }
//   };
#include <string>
#include <vector>

#include "platform/net/Room.h"

namespace pr {

enum class DisconnectCause {
  ClientRequest,   // this device asked to disconnect
  ServerUnreachable,
  ConnectionLost,
  InvalidSettings,  // the configured settings name no usable service
  ServerRefused,    // the server turned this client away or ended it (another version, flooding)
};

// Codes of failed room requests.
enum class NetErrorCode : short {
  NoRoomFound = 1,        // a random join found no open room
  RoomFull = 2,
  RoomClosed = 3,
  RoomDoesNotExist = 4,
  RoomAlreadyExists = 5,
  NotReady = 6,           // not connected, or another request is under way
  InvalidRequest = 7,     // a bad room name, or a seat token that does not fit
  ServerFull = 8,         // the server holds as many rooms as it may
};

class NetworkCallbacks {
 public:
  virtual ~NetworkCallbacks() = default;
  virtual void OnConnectedToMaster() {}
  virtual void OnDisconnected(DisconnectCause /*cause*/) {}
  virtual void OnJoinedLobby() {}
  virtual void OnLeftLobby() {}
  virtual void OnRoomListUpdate(const std::vector<RoomInfo>& /*changedRooms*/) {}
  virtual void OnCreatedRoom() {}
  virtual void OnCreateRoomFailed(short /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinedRoom() {}
  virtual void OnJoinRoomFailed(short /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinRandomFailed(short /*code*/, const std::string& /*message*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(const Player& /*newPlayer*/) {}
  virtual void OnPlayerLeftRoom(const Player& /*otherPlayer*/) {}
  virtual void OnMasterClientSwitched(const Player& /*newMaster*/) {}
};

}  // namespace pr
