#pragma once
// The room service as the game sees it: connecting, the lobby and its room list, joining
// and creating rooms, loading a level for the room, the master, players, remote calls by
// method name, networked instantiation and view streams. Callbacks reach the components
// that implement NetworkCallbacks.
//
// The game reaches it through Net(engine) and never asks which implementation runs. A device
// starts in offline mode (OfflineNetwork): it is the master of a room of its own. Tests with
// several Engines put in LoopbackNetwork clients of one LoopbackHub; a client of a real room
// server is another implementation. UseNetwork swaps it before the first scene loads (callbacks
// still queued in the old one are dropped).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Arg.h"
#include "platform/core/EngineService.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/net/NetworkCallbacks.h"
#include "platform/net/Room.h"

namespace pr {

class Engine;
class NetworkView;
class SceneObject;

enum class RpcTarget {
  All,             // every peer of the room; this one at once, before Rpc returns
  AllBuffered,     // as All, and kept by the room for peers that join later
  Others,          // every other peer
  OthersBuffered,  // as Others, and kept for later joiners
  MasterClient,    // the master only (this peer at once when it is the master)
};

// The application's configured service settings.
struct ServerSettings {
  std::string appId;   // the application's identity with the service; never logged
  std::string address;  // room server host; empty: the service's default
  std::uint16_t port = 0;
  std::string region;
  std::string ticket;   // a sign-in ticket for servers that ask for one; never logged
};

class Network {
 public:
  // Instantiated views get ids from actor * kViewsPerActor upwards; scene views stay below.
  static constexpr int kViewsPerActor = 1'000'000;

  explicit Network(Engine& engine);
  virtual ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  Engine& engine() const { return engine_; }
  virtual bool IsOfflineMode() const = 0;

  // --- connection -----------------------------------------------------------------------
  ServerSettings& settings() { return settings_; }
  void SetGameVersion(std::string version) { gameVersion_ = std::move(version); }
  const std::string& gameVersion() const { return gameVersion_; }
  // Requests return false (with a logged error) when they cannot be sent at all; the
  // outcome arrives later as a callback.
  virtual bool ConnectUsingSettings() = 0;
  virtual void Disconnect() = 0;
  virtual bool IsConnected() const = 0;

  // --- lobby and rooms --------------------------------------------------------------------
  virtual bool JoinLobby() = 0;
  virtual bool InLobby() const = 0;
  virtual bool JoinRandomRoom() = 0;
  // An empty name lets the service choose one.
  virtual bool CreateRoom(const std::string& name, const RoomOptions& options) = 0;
  virtual bool JoinRoom(const std::string& name) = 0;
  virtual bool JoinOrCreateRoom(const std::string& name, const RoomOptions& options) = 0;
  virtual bool LeaveRoom() = 0;
  // After the connection dropped while in a room: connects again and takes back the seat the
  // server holds for its grace period (the same actor, its objects, its place). After that
  // period it is a fresh join of the same room. False (with a logged error) when there is no
  // seat to go back to.
  virtual bool ReconnectAndRejoin();

  bool InRoom() const { return inRoom_; }
  Room* CurrentRoom() { return inRoom_ ? &room_ : nullptr; }
  const Room* CurrentRoom() const { return inRoom_ ? &room_ : nullptr; }
  const Player& LocalPlayer() const { return local_; }
  int LocalActorNumber() const { return local_.actorNumber; }
  bool IsMasterClient() const { return inRoom_ && room_.masterClientId() == local_.actorNumber; }
  void SetNickName(std::string name);

  // --- scenes -----------------------------------------------------------------------------
  // With automatic sync on, a peer in a room loads the level its master loads.
  bool automaticallySyncScene = false;
  // Loads a level for the whole room (at the end of this frame on this device).
  virtual void LoadLevel(const std::string& sceneName) = 0;

  // --- views --------------------------------------------------------------------------------
  // A remote call by method name on the components of the view's object that have the
  // method. A name no component has, or unfitting arguments, is a logged error.
  virtual bool Rpc(NetworkView& view, std::string_view method, RpcTarget target, Args args = {}) = 0;
  // Creates a template on every peer of the room, owned by this one. nullptr (and a
  // logged error) when the template cannot be made.
  virtual SceneObject* Instantiate(const std::string& templateName, const Vec3& position, const Quat& rotation,
                                   int group = 0, Args data = {}) = 0;
  // Destroys a networked object on every peer.
  virtual void Destroy(SceneObject& obj) = 0;
  NetworkView* FindView(int viewID) const;
  // The views of an object and its children, depth first.
  static std::vector<NetworkView*> ViewsOf(SceneObject& root);
  // While a remote call is delivered: the actor that sent it (the local actor for a call made
  // on this device); 0 outside a delivery.
  int rpcSender() const { return rpcSender_; }
  // How often per second view streams are written (used by online implementations).
  int sendRate = 20;

  // A change to the current room, as requested through Room's setters.
  enum class RoomField { MaxPlayers, IsOpen, IsVisible };

  // --- frame steps (through NetworkService) -----------------------------------------------
  virtual void NetworkIn();
  virtual void NetworkOut() {}
  // Scene view ids start again with each scene, so peers that load the same scene agree on them.
  virtual void SceneUnloading() { nextSceneView_ = 1; }
  // Views on objects that start inactive get their ids too, in engine order.
  virtual void SceneLoaded();

  // Called by NetworkView as it wakes and ends.
  void RegisterView(NetworkView& view);
  void UnregisterView(NetworkView& view);
  // Moves the views known to `from` (when an implementation replaces another).
  void AdoptViews(Network& from);

 protected:
  using Callback = std::function<void(NetworkCallbacks&)>;
  // Queues a callback for the next network-in step.
  void Post(Callback cb);
  // Delivers the queued callbacks to the components that implement NetworkCallbacks.
  void DeliverPosted();
  // Delivers one callback now.
  void DeliverCallback(const Callback& cb);
  // Runs a remote call on this device, sent by actor `sender` (as the server stamped it; the
  // local actor for a call made here). A method open only to the view's owner runs only when
  // `sender` owns the view.
  bool RunRpcHere(NetworkView& view, std::string_view method, std::span<const Arg> args, int sender);
  // Creates a template here with its views owned by `ownerActor`. The creator gives its
  // views fresh ids; a peer that copies the creation passes the creator's ids (`viewIds`, in
  // the order of ViewsOf) so that both sides name the views alike.
  SceneObject* InstantiateHere(const std::string& templateName, const Vec3& position, const Quat& rotation,
                               int ownerActor, Args data, const std::vector<int>* viewIds = nullptr);

  // Room state, set by implementations.
  void EnterRoom(std::string name, const RoomOptions& options, std::vector<Player> players, int masterActor);
  void ClearRoom();
  void AddRoomPlayer(const Player& p);
  void RemoveRoomPlayer(int actorNumber);
  void SetRoomMaster(int actorNumber) { room_.masterActor_ = actorNumber; }
  // A player whose connection dropped stays in the room, inactive, until it comes back or leaves.
  void SetPlayerInactive(int actorNumber, bool inactive);
  Room& room() { return room_; }
  Player& local() { return local_; }
  // Destroys (at the end of the frame) the instantiated objects whose views `actorNumber`
  // owns, or all instantiated objects for 0.
  void DestroyInstantiatedBy(int actorNumber);
  // Destroys the object that a view came with (the whole creation for an instantiated one).
  void DestroyViewObject(int viewID);
  // Destroys at the end of the frame and lets go of the object's view ids now.
  void DestroyAndForget(SceneObject& obj);
  // Views by id; an entry reads empty once its view is gone.
  const std::map<int, Ref<NetworkView>>& views() const { return views_; }
  // A requested room change; implementations apply or send it.
  friend class Room;
  virtual void ChangeRoom(RoomField field, int value) = 0;
  void ApplyRoomChange(RoomField field, int value);

 private:
  int NextSceneViewId();
  int NextInstantiatedViewId(int actor);

  Engine& engine_;
  ServerSettings settings_;
  std::string gameVersion_;
  Player local_;
  Room room_;
  bool inRoom_ = false;
  std::deque<Callback> posted_;
  std::map<int, Ref<NetworkView>> views_;
  int nextSceneView_ = 1;
  static constexpr int kMaxRpcDepth = 32;
  int rpcDepth_ = 0;
  int rpcSender_ = 0;
  std::map<int, int> nextActorView_;
};

// The per-Engine holder of the room service; starts in offline mode.
class NetworkService : public EngineService {
 public:
  explicit NetworkService(Engine& engine);
  ~NetworkService() override;
  Network& network() { return *net_; }
  void Use(std::unique_ptr<Network> net);

  void NetworkIn() override { net_->NetworkIn(); }
  void NetworkOut() override { net_->NetworkOut(); }
  void SceneUnloading() override { net_->SceneUnloading(); }
  void SceneLoaded() override { net_->SceneLoaded(); }

 private:
  std::unique_ptr<Network> net_;
};

// The device's room service.
Network& Net(Engine& engine);
// Replaces the device's room service (the views already known move over).
void UseNetwork(Engine& engine, std::unique_ptr<Network> net);

}  // namespace pr
