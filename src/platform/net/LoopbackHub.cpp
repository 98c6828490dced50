#include "platform/net/LoopbackHub.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/net/LoopbackNetwork.h"

namespace pr {

namespace {
template <typename T>
void EraseValue(std::vector<T>& v, const T& x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}
}  // namespace

std::vector<RoomInfo> LoopbackHub::ListedRooms() const {
  std::vector<const HubRoom*> rooms;
  for (const auto& [name, r] : rooms_)
    if (Listed(r)) rooms.push_back(&r);
  std::sort(rooms.begin(), rooms.end(), [](const HubRoom* a, const HubRoom* b) { return a->order < b->order; });
  std::vector<RoomInfo> out;
  for (const HubRoom* r : rooms) out.push_back(InfoOf(*r, false));
  return out;
}

std::size_t LoopbackHub::BufferedCallCount(const std::string& room) const {
  auto it = rooms_.find(room);
  return it == rooms_.end() ? 0 : it->second.buffer.size();
}

RoomInfo LoopbackHub::InfoOf(const HubRoom& room, bool removed) {
  RoomInfo i;
  i.name = room.name;
  i.playerCount = static_cast<int>(room.players.size());
  i.maxPlayers = room.options.maxPlayers;
  i.isOpen = room.options.isOpen;
  i.isVisible = room.options.isVisible;
  i.removedFromList = removed;
  return i;
}

LoopbackHub::HubRoom* LoopbackHub::RoomOf(const LoopbackNetwork& c) {
  for (auto& [name, r] : rooms_)
    for (const auto& [actor, client] : r.clients)
      if (client == &c) return &r;
  return nullptr;
}

void LoopbackHub::ListChanged(const HubRoom& room, bool removed) {
  const RoomInfo info = InfoOf(room, removed);
  for (LoopbackNetwork* c : inLobby_)
    c->Send([info](LoopbackNetwork& n) {
      const std::vector<RoomInfo> list{info};
      n.DeliverCallback([&](NetworkCallbacks& cb) { cb.OnRoomListUpdate(list); });
    });
}

// --- connection and lobby -------------------------------------------------------------------

void LoopbackHub::Connect(LoopbackNetwork& c) {
  if (std::find(connected_.begin(), connected_.end(), &c) == connected_.end()) connected_.push_back(&c);
  c.Send([](LoopbackNetwork& n) {
    n.connected_ = true;
    n.DeliverCallback([](NetworkCallbacks& cb) { cb.OnConnectedToMaster(); });
  });
}

void LoopbackHub::Disconnect(LoopbackNetwork& c) {
  if (RoomOf(c)) Leave(c);
  EraseValue(inLobby_, &c);
  EraseValue(connected_, &c);
  c.Send([](LoopbackNetwork& n) {
    n.connected_ = false;
    n.inLobby_ = false;
    n.joining_ = false;
    n.DeliverCallback([](NetworkCallbacks& cb) { cb.OnDisconnected(DisconnectCause::ClientRequest); });
  });
}

void LoopbackHub::JoinLobby(LoopbackNetwork& c) {
  if (std::find(inLobby_.begin(), inLobby_.end(), &c) == inLobby_.end()) inLobby_.push_back(&c);
  std::vector<RoomInfo> list = ListedRooms();
  c.Send([list](LoopbackNetwork& n) {
    n.inLobby_ = true;
    n.DeliverCallback([](NetworkCallbacks& cb) { cb.OnJoinedLobby(); });
    if (!list.empty()) n.DeliverCallback([&](NetworkCallbacks& cb) { cb.OnRoomListUpdate(list); });
  });
}

// --- rooms ------------------------------------------------------------------------------------

void LoopbackHub::JoinRandom(LoopbackNetwork& c) {
  HubRoom* best = nullptr;
  for (auto& [name, r] : rooms_) {
    const bool full = r.options.maxPlayers != 0 && r.players.size() >= r.options.maxPlayers;
    if (!r.options.isOpen || !r.options.isVisible || full) continue;
    if (!best || r.order < best->order) best = &r;
  }
  if (best) return Enter(c, *best);
  c.Send([](LoopbackNetwork& n) {
    n.joining_ = false;
    n.DeliverCallback([](NetworkCallbacks& cb) {
      cb.OnJoinRandomFailed(static_cast<short>(NetErrorCode::NoRoomFound), "no open room to join");
    });
  });
}

void LoopbackHub::Create(LoopbackNetwork& c, std::string name, const RoomOptions& options) {
  if (!name.empty() && rooms_.count(name)) {
    c.Send([name](LoopbackNetwork& n) {
      n.joining_ = false;
      n.DeliverCallback([&](NetworkCallbacks& cb) {
        cb.OnCreateRoomFailed(static_cast<short>(NetErrorCode::RoomAlreadyExists), "room '" + name + "' already exists");
      });
    });
    return;
  }
  while (name.empty()) {
    name = "Room " + std::to_string(++namelessRooms_);
    if (rooms_.count(name)) name.clear();
  }
  HubRoom& r = rooms_[name];
  r.name = name;
  r.options = options;
  r.order = ++roomOrder_;
  c.Send([](LoopbackNetwork& n) { n.DeliverCallback([](NetworkCallbacks& cb) { cb.OnCreatedRoom(); }); });
  Enter(c, r);
}

void LoopbackHub::Join(LoopbackNetwork& c, const std::string& name) {
  auto it = rooms_.find(name);
  NetErrorCode code{};
  std::string why;
  if (it == rooms_.end()) {
    code = NetErrorCode::RoomDoesNotExist;
    why = "room '" + name + "' does not exist";
  } else if (!it->second.options.isOpen) {
    code = NetErrorCode::RoomClosed;
    why = "room '" + name + "' is closed";
  } else if (it->second.options.maxPlayers != 0 && it->second.players.size() >= it->second.options.maxPlayers) {
    code = NetErrorCode::RoomFull;
    why = "room '" + name + "' is full";
  } else {
    return Enter(c, it->second);
  }
  c.Send([code, why](LoopbackNetwork& n) {
    n.joining_ = false;
    n.DeliverCallback([&](NetworkCallbacks& cb) { cb.OnJoinRoomFailed(static_cast<short>(code), why); });
  });
}

void LoopbackHub::JoinOrCreate(LoopbackNetwork& c, const std::string& name, const RoomOptions& options) {
  if (rooms_.count(name))
    Join(c, name);
  else
    Create(c, name, options);
}

void LoopbackHub::Enter(LoopbackNetwork& c, HubRoom& room) {
  const bool wasListed = Listed(room);
  const int actor = room.nextActor++;
  Player p;
  p.actorNumber = actor;
  p.nickName = c.LocalPlayer().nickName;
  for (auto& [other, client] : room.clients)
    client->Send([p](LoopbackNetwork& n) {
      n.AddRoomPlayer(p);
      n.DeliverCallback([&](NetworkCallbacks& cb) { cb.OnPlayerEnteredRoom(p); });
    });
  room.players.push_back(p);
  room.clients[actor] = &c;
  if (room.master == 0) room.master = actor;
  EraseValue(inLobby_, &c);

  std::vector<Player> players = room.players;
  for (Player& q : players) q.isLocal = q.actorNumber == actor;
  c.Send([name = room.name, options = room.options, players, master = room.master, actor](LoopbackNetwork& n) {
    n.joining_ = false;
    n.inLobby_ = false;
    n.local().actorNumber = actor;
    n.EnterRoom(name, options, players, master);
    n.DeliverCallback([](NetworkCallbacks& cb) { cb.OnJoinedRoom(); });
  });
  // A late joiner first follows the room's level, then sees what was created, then gets
  // the buffered calls in the order they were sent.
  if (!room.level.empty()) c.Send([level = room.level](LoopbackNetwork& n) { n.LoadFromRoom(level); });
  for (const Creation& k : room.creations)
    c.Send([k](LoopbackNetwork& n) {
      n.InstantiateHere(k.templateName, k.position, k.rotation, k.owner, k.data, &k.viewIds);
    });
  for (const BufferedCall& b : room.buffer)
    c.Send([b](LoopbackNetwork& n) { n.RunRemoteCall(b.viewID, b.method, b.args); });
  if (wasListed || Listed(room)) ListChanged(room, !Listed(room));
}

void LoopbackHub::Leave(LoopbackNetwork& c) {
  HubRoom* room = RoomOf(c);
  if (!room) return;
  const bool wasListed = Listed(*room);
  int actor = 0;
  for (const auto& [a, client] : room->clients)
    if (client == &c) actor = a;
  Player left;
  for (const Player& p : room->players)
    if (p.actorNumber == actor) left = p;
  room->clients.erase(actor);
  std::erase_if(room->players, [&](const Player& p) { return p.actorNumber == actor; });
  // What the leaver sent or made goes with it.
  std::erase_if(room->buffer, [&](const BufferedCall& b) { return b.sender == actor; });
  std::erase_if(room->creations, [&](const Creation& k) { return k.owner == actor; });

  const bool masterLeft = room->master == actor;
  if (masterLeft) room->master = room->players.empty() ? 0 : room->players.front().actorNumber;
  Player newMaster;
  for (const Player& p : room->players)
    if (p.actorNumber == room->master) newMaster = p;
  for (auto& [a, client] : room->clients)
    client->Send([left, masterLeft, newMaster](LoopbackNetwork& n) {
      n.DestroyInstantiatedBy(left.actorNumber);
      n.RemoveRoomPlayer(left.actorNumber);
      n.DeliverCallback([&](NetworkCallbacks& cb) { cb.OnPlayerLeftRoom(left); });
      if (masterLeft) {
        n.SetRoomMaster(newMaster.actorNumber);
        n.DeliverCallback([&](NetworkCallbacks& cb) { cb.OnMasterClientSwitched(newMaster); });
      }
    });
  c.Send([](LoopbackNetwork& n) {
    n.DestroyInstantiatedBy(0);
    n.ClearRoom();
    n.local().actorNumber = 0;
    n.DeliverCallback([](NetworkCallbacks& cb) { cb.OnLeftRoom(); });
  });
  const std::string name = room->name;
  if (wasListed || Listed(*room)) ListChanged(*room, !Listed(*room));
  if (room->players.empty()) rooms_.erase(name);
}

void LoopbackHub::ChangeRoom(LoopbackNetwork& c, Network::RoomField field, int value) {
  HubRoom* room = RoomOf(c);
  if (!room) return;
  const bool wasListed = Listed(*room);
  switch (field) {
    case Network::RoomField::MaxPlayers: room->options.maxPlayers = static_cast<std::uint8_t>(value); break;
    case Network::RoomField::IsOpen: room->options.isOpen = value != 0; break;
    case Network::RoomField::IsVisible: room->options.isVisible = value != 0; break;
  }
  for (auto& [a, client] : room->clients)
    if (client != &c) client->Send([field, value](LoopbackNetwork& n) { n.ApplyRoomChange(field, value); });
  if (wasListed || Listed(*room)) ListChanged(*room, !Listed(*room));
}

void LoopbackHub::LoadLevel(LoopbackNetwork& c, const std::string& level) {
  HubRoom* room = RoomOf(c);
  if (!room || room->clients.count(room->master) == 0 || room->clients[room->master] != &c) return;
  room->level = level;
  // Objects made for the old level are gone on every peer that loads the new one.
  room->creations.clear();
  for (auto& [a, client] : room->clients)
    if (client != &c) client->Send([level](LoopbackNetwork& n) { n.LoadFromRoom(level); });
}

// --- views --------------------------------------------------------------------------------------

void LoopbackHub::Rpc(LoopbackNetwork& c, int viewID, const std::string& method, RpcTarget target,
                      const Args& args) {
  HubRoom* room = RoomOf(c);
  if (!room) return;
  const int sender = c.LocalActorNumber();
  if (target == RpcTarget::AllBuffered || target == RpcTarget::OthersBuffered)
    room->buffer.push_back(BufferedCall{sender, viewID, method, args});
  for (auto& [a, client] : room->clients) {
    if (client == &c) continue;
    if (target == RpcTarget::MasterClient && a != room->master) continue;
    client->Send([viewID, method, args](LoopbackNetwork& n) { n.RunRemoteCall(viewID, method, args); });
  }
}

void LoopbackHub::Created(LoopbackNetwork& c, Creation creation) {
  HubRoom* room = RoomOf(c);
  if (!room) return;
  room->creations.push_back(creation);
  for (auto& [a, client] : room->clients)
    if (client != &c)
      client->Send([k = creation](LoopbackNetwork& n) {
        n.InstantiateHere(k.templateName, k.position, k.rotation, k.owner, k.data, &k.viewIds);
      });
}

void LoopbackHub::Destroyed(LoopbackNetwork& c, const std::vector<int>& viewIds) {
  HubRoom* room = RoomOf(c);
  if (!room || viewIds.empty()) return;
  auto ours = [&](int id) { return std::find(viewIds.begin(), viewIds.end(), id) != viewIds.end(); };
  std::erase_if(room->creations, [&](const Creation& k) { return !k.viewIds.empty() && ours(k.viewIds.front()); });
  std::erase_if(room->buffer, [&](const BufferedCall& b) { return ours(b.viewID); });
  for (auto& [a, client] : room->clients)
    if (client != &c) client->Send([id = viewIds.front()](LoopbackNetwork& n) { n.DestroyViewObject(id); });
}

void LoopbackHub::Stream(LoopbackNetwork& c, int viewID, const NetworkView::StreamParts& parts) {
  HubRoom* room = RoomOf(c);
  if (!room) return;
  for (auto& [a, client] : room->clients)
    if (client != &c)
      client->Send([viewID, parts](LoopbackNetwork& n) {
        // A view not made here yet (or gone already) misses this state; the next one comes.
        if (NetworkView* v = n.FindView(viewID)) v->ReadStream(parts);
      });
}

}  // namespace pr
