#pragma once
// A device's client of a LoopbackHub: the room service of a test with several Engines.
// It behaves as an online client would: requests go to the hub, answers and the other
// peers' calls, creations and streams arrive at the next network-in step, and view streams
// go out at `sendRate` per second from the views this peer owns.
#include <deque>
#include <functional>
#include <memory>

#include "platform/net/LoopbackHub.h"
#include "platform/net/Network.h"

namespace pr {

class LoopbackNetwork : public Network {
 public:
  LoopbackNetwork(Engine& engine, std::shared_ptr<LoopbackHub> hub);
  ~LoopbackNetwork() override;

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

  void LoadLevel(const std::string& sceneName) override;

  bool Rpc(NetworkView& view, std::string_view method, RpcTarget target, Args args = {}) override;
  SceneObject* Instantiate(const std::string& templateName, const Vec3& position, const Quat& rotation,
                           int group = 0, Args data = {}) override;
  void Destroy(SceneObject& obj) override;

  void NetworkIn() override;
  void NetworkOut() override;

 protected:
  void ChangeRoom(RoomField field, int value) override;

 private:
  friend class LoopbackHub;
  using Message = std::function<void(LoopbackNetwork&)>;
  // From the hub: handled at the next network-in step, in order.
  void Send(Message m) { inbox_.push_back(std::move(m)); }
  // Ready for a room request: connected, no request under way, not in a room.
  bool ReadyForRoom(const char* request);
  void LoadFromRoom(const std::string& level);
  bool LevelLoaded();
  void RunRemoteCall(int viewID, const std::string& method, const Args& args);

  std::shared_ptr<LoopbackHub> hub_;
  std::deque<Message> inbox_;
  bool connected_ = false;
  bool inLobby_ = false;
  bool joining_ = false;      // a room request is under way
  std::string loadingLevel_;  // messages wait while this level loads
  double nextStreamAt_ = 0.0;
};

}  // namespace pr
