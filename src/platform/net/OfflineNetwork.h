#pragma once
// Offline mode: no service, the device alone. It is always in a room of its own as actor 1
// and its master, every view is its own, a remote call to all (buffered or not) runs at
// once here, networked instantiation creates here and view streams are not sent.
//
// Requests still answer the way a service with no other player would, so that online
// menus work offline too: connecting succeeds, a join or create puts the device in a fresh
// room of its own (with the name asked for), and the callbacks follow at the next
// network-in step.
#include "platform/net/Network.h"

namespace pr {

class OfflineNetwork : public Network {
 public:
  static constexpr int kLocalActor = 1;
  static constexpr const char* kRoomName = "OfflineRoom";

  explicit OfflineNetwork(Engine& engine);

  bool IsOfflineMode() const override { return true; }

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

  void LoadLevel(const std::string& sceneName) override;

  bool Rpc(NetworkView& view, std::string_view method, RpcTarget target, Args args = {}) override;
  SceneObject* Instantiate(const std::string& templateName, const Vec3& position, const Quat& rotation,
                           int group = 0, Args data = {}) override;
  void Destroy(SceneObject& obj) override;

 protected:
  void ChangeRoom(RoomField field, int value) override { ApplyRoomChange(field, value); }

 private:
  bool Ready(const char* request);
  void OwnRoom(std::string name, const RoomOptions& options);

  bool connected_ = false;
  bool inLobby_ = false;
  int createdRooms_ = 0;
};

}  // namespace pr
