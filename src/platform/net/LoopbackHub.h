#pragma once
// An in-process room server for several Engines in one process (tests that play a room
// with several peers). It keeps the rooms, their players, the buffered remote calls and
// the networked creations a late joiner must see, and relays everything between the
// clients. No threads: a request is handled when it is made, and what a client is told
// waits in its inbox for its next network-in step.
//
//   auto hub = std::make_shared<LoopbackHub>();
//   UseNetwork(a, std::make_unique<LoopbackNetwork>(a, hub));
//   UseNetwork(b, std::make_unique<LoopbackNetwork>(b, hub));
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Arg.h"
#include "platform/core/Math.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"
#include "platform/net/Room.h"

namespace pr {

class LoopbackNetwork;

class LoopbackHub {
 public:
  LoopbackHub() = default;
  LoopbackHub(const LoopbackHub&) = delete;
  LoopbackHub& operator=(const LoopbackHub&) = delete;

  // What the hub knows, for tests and tools.
  std::vector<RoomInfo> ListedRooms() const;
  std::size_t BufferedCallCount(const std::string& room) const;

 private:
  friend class LoopbackNetwork;

  struct BufferedCall {
    int sender;
    int viewID;
    std::string method;
    Args args;
  };
  struct Creation {
    std::string templateName;
    Vec3 position;
    Quat rotation;
    int owner;
    Args data;
    std::vector<int> viewIds;
  };
  struct HubRoom {
    std::string name;
    RoomOptions options;
    std::vector<Player> players;
    std::map<int, LoopbackNetwork*> clients;  // by actor number
    int master = 0;
    int nextActor = 1;
    std::string level;
    std::vector<BufferedCall> buffer;
    std::vector<Creation> creations;
    std::uint64_t order = 0;  // creation order, for random joins
  };

  void Connect(LoopbackNetwork& c);
  void Disconnect(LoopbackNetwork& c);
  void JoinLobby(LoopbackNetwork& c);
  void LeaveLobby(LoopbackNetwork& c);
  void JoinRandom(LoopbackNetwork& c);
  void Create(LoopbackNetwork& c, std::string name, const RoomOptions& options);
  void Join(LoopbackNetwork& c, const std::string& name);
  void JoinOrCreate(LoopbackNetwork& c, const std::string& name, const RoomOptions& options);
  void Leave(LoopbackNetwork& c);
  void ChangeRoom(LoopbackNetwork& c, Network::RoomField field, int value);
  void LoadLevel(LoopbackNetwork& c, const std::string& level);
  void Rpc(LoopbackNetwork& c, int viewID, const std::string& method, RpcTarget target, const Args& args);
  void Created(LoopbackNetwork& c, Creation creation);
  void Destroyed(LoopbackNetwork& c, const std::vector<int>& viewIds);
  void Stream(LoopbackNetwork& c, int viewID, const NetworkView::StreamParts& parts);

  HubRoom* RoomOf(const LoopbackNetwork& c);
  void Enter(LoopbackNetwork& c, HubRoom& room);
  void ListChanged(const HubRoom& room, bool removed);
  static RoomInfo InfoOf(const HubRoom& room, bool removed);
  static bool Listed(const HubRoom& room) { return room.options.isVisible && !room.players.empty(); }

  std::vector<LoopbackNetwork*> connected_;
  std::vector<LoopbackNetwork*> inLobby_;
  std::map<std::string, HubRoom> rooms_;
  std::uint64_t roomOrder_ = 0;
  int namelessRooms_ = 0;
};

}  // namespace pr
