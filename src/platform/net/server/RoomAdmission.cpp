// The room core: admission and the lobby (creating, joining, rejoining and leaving rooms, the listing).
#include "platform/net/server/RoomCore.h"

#include "platform/net/server/RoomCoreInternal.h"

namespace pr::server {

using namespace detail;

void RoomCore::On(ConnId c, Conn& conn, const JoinLobbyRequest&) {
  if (conn.room) return Refuse(c, conn, "joining the lobby", "in a room");
  if (!conn.inLobby) {
    conn.inLobby = true;
    lobby_.push_back(c);
  }
  Send(c, LobbyJoined{});
  std::vector<RoomInfo> list = ListedRooms();
  if (!list.empty()) Send(c, RoomListUpdate{std::move(list)});
}

void RoomCore::On(ConnId c, Conn& conn, const LeaveLobbyRequest&) {
  if (!conn.inLobby) return;
  conn.inLobby = false;
  EraseValue(lobby_, c);
  Send(c, LobbyLeft{});
}

bool RoomCore::ReadyForRoom(ConnId c, Conn& conn, RequestKind kind) {
  if (!conn.room) return true;
  Fail(c, kind, NetErrorCode::NotReady, "already in room '" + conn.room->name + "'");
  return false;
}

bool RoomCore::ValidRoomName(ConnId c, Conn&, const std::string& name, RequestKind kind) {
  if (name.size() <= settings_.maxRoomNameLength) return true;
  Fail(c, kind, NetErrorCode::InvalidRequest,
       "a room name may have at most " + std::to_string(settings_.maxRoomNameLength) + " bytes");
  return false;
}

int RoomCore::ClampMax(int requested) const {
  int v = std::clamp(requested, 0, 255);
  if (v > settings_.maxPlayersPerRoom) v = settings_.maxPlayersPerRoom;
  return v;
}

void RoomCore::On(ConnId c, Conn& conn, const JoinRandomRequest&) {
  if (!ReadyForRoom(c, conn, RequestKind::JoinRandom)) return;
  // The directory may list rooms of other servers; only ours can be entered here. Its
  // listing does not know this server's cap on rooms made without a maximum, so the room
  // it offers gets the same admission as a join by name, and the next listed ones if not.
  auto admits = [&](const std::string& name) -> RoomState* {
    auto it = rooms_.find(name);
    return it != rooms_.end() && !WhyNotAdmitted(*it->second) ? it->second.get() : nullptr;
  };
  if (auto e = directory_->FirstJoinable())
    if (RoomState* room = admits(e->info.name)) return Enter(c, conn, *room, false);
  for (const DirectoryEntry& e : directory_->Listed())
    if (RoomState* room = admits(e.info.name)) return Enter(c, conn, *room, false);
  Fail(c, RequestKind::JoinRandom, NetErrorCode::NoRoomFound, "no open room to join");
}

void RoomCore::On(ConnId c, Conn& conn, const CreateRoomRequest& m) {
  if (!ReadyForRoom(c, conn, RequestKind::Create) || !ValidRoomName(c, conn, m.name, RequestKind::Create)) return;
  CreateAndEnter(c, conn, m.name, m.maxPlayers, m.isOpen, m.isVisible);
}

void RoomCore::On(ConnId c, Conn& conn, const JoinRoomRequest& m) {
  if (!ReadyForRoom(c, conn, RequestKind::Join) || !ValidRoomName(c, conn, m.name, RequestKind::Join)) return;
  Join(c, conn, m.name);
}

void RoomCore::On(ConnId c, Conn& conn, const JoinOrCreateRequest& m) {
  if (!ReadyForRoom(c, conn, RequestKind::Join) || !ValidRoomName(c, conn, m.name, RequestKind::Join)) return;
  if (m.name.empty()) return Fail(c, RequestKind::Join, NetErrorCode::InvalidRequest, "a room name is needed");
  if (rooms_.count(m.name)) return Join(c, conn, m.name);
  CreateAndEnter(c, conn, m.name, m.maxPlayers, m.isOpen, m.isVisible);
}

void RoomCore::CreateAndEnter(ConnId c, Conn& conn, std::string name, int maxPlayers, bool open, bool visible) {
  if (settings_.maxRooms > 0 && rooms_.size() >= static_cast<std::size_t>(settings_.maxRooms))
    return Fail(c, RequestKind::Create, NetErrorCode::ServerFull, "the server holds as many rooms as it may");
  if (!WithinBudget(kRoomCost))
    return Fail(c, RequestKind::Create, NetErrorCode::ServerFull, "the server is at its memory budget");
  if (name.empty()) {
    do name = "Room " + std::to_string(++namelessRooms_);
    while (!directory_->Claim(name, settings_.location));
  } else if (!directory_->Claim(name, settings_.location)) {
    return Fail(c, RequestKind::Create, NetErrorCode::RoomAlreadyExists, "room '" + name + "' already exists");
  }
  auto room = std::make_unique<RoomState>();
  room->name = name;
  room->maxPlayers = ClampMax(maxPlayers);
  room->isOpen = open;
  room->isVisible = visible;
  RoomState& r = *room;
  rooms_[name] = std::move(room);
  Enter(c, conn, r, true);
}

void RoomCore::Join(ConnId c, Conn& conn, const std::string& name) {
  auto it = rooms_.find(name);
  if (it == rooms_.end())
    return Fail(c, RequestKind::Join, NetErrorCode::RoomDoesNotExist, "room '" + name + "' does not exist");
  RoomState& room = *it->second;
  if (const char* why = WhyNotAdmitted(room))
    return Fail(c, RequestKind::Join, room.isOpen ? NetErrorCode::RoomFull : NetErrorCode::RoomClosed,
                "room '" + name + "' " + why);
  Enter(c, conn, room, false);
}

const char* RoomCore::WhyNotAdmitted(const RoomState& room) const {
  const int cap = room.maxPlayers == 0 ? settings_.maxPlayersPerRoom : room.maxPlayers;
  if (!room.isOpen) return "is closed";
  if (static_cast<int>(room.seats.size()) >= cap) return "is full";
  if (room.nextActor > kMaxActor && room.freedActors.empty()) return "has run out of actor numbers";
  return nullptr;
}

void RoomCore::Enter(ConnId c, Conn& conn, RoomState& room, bool created) {
  const bool was = IsListed(InfoOf(room));
  Seat seat;
  if (room.nextActor <= kMaxActor) {
    seat.player.actorNumber = room.nextActor++;
  } else {
    seat.player.actorNumber = room.freedActors.front();
    room.freedActors.pop_front();
  }
  seat.player.nickName = conn.nickName;
  seat.conn = c;
  seat.token = NewToken();
  SendToRoom(room, PlayerEntered{seat.player});
  room.seats.push_back(seat);
  conn.room = &room;
  conn.actor = seat.player.actorNumber;
  if (conn.inLobby) {
    conn.inLobby = false;
    EraseValue(lobby_, c);
  }
  PickMaster(room, conn.actor);
  SendRoomTo(c, room, room.seats.back(), created, false);
  ListingChanged(room, was);
}

void RoomCore::On(ConnId c, Conn& conn, const RejoinRequest& m) {
  if (!ReadyForRoom(c, conn, RequestKind::Join) || !ValidRoomName(c, conn, m.name, RequestKind::Join)) return;
  auto it = rooms_.find(m.name);
  Seat* seat = it == rooms_.end() ? nullptr : SeatOf(*it->second, m.actor);
  // After the grace period the seat is gone: a rejoin is a fresh join then.
  if (!seat) return Join(c, conn, m.name);
  RoomState& room = *it->second;
  if (m.token == 0 || seat->token != m.token)
    return Fail(c, RequestKind::Join, NetErrorCode::InvalidRequest,
                "the seat of actor " + std::to_string(m.actor) + " in '" + m.name + "' is not yours");
  if (seat->conn != 0) {
    // The player noticed the loss before the server did: the new connection wins.
    const ConnId old = seat->conn;
    auto o = conns_.find(old);
    if (o != conns_.end()) {
      o->second.room = nullptr;
      Send(old, Goodbye{DisconnectCause::ServerRefused, "replaced by a newer connection of the same player"});
      out_.Close(old);
      conns_.erase(o);
    }
  }
  seat->conn = c;
  seat->player.isInactive = false;
  seat->player.nickName = conn.nickName;
  ++seat->connection;
  conn.room = &room;
  conn.actor = m.actor;
  if (conn.inLobby) {
    conn.inLobby = false;
    EraseValue(lobby_, c);
  }
  out_.Log("actor " + std::to_string(m.actor) + " is back in '" + room.name + "' (connection " +
           std::to_string(seat->connection) + " of the player)");
  SendToRoom(room, PlayerActivity{m.actor, false}, m.actor);
  PickMaster(room, m.actor);
  SendRoomTo(c, room, *SeatOf(room, m.actor), false, true);
}

void RoomCore::SendRoomTo(ConnId c, const RoomState& room, const Seat& seat, bool created, bool rejoined) {
  RoomJoined j;
  j.name = room.name;
  j.maxPlayers = room.maxPlayers;
  j.isOpen = room.isOpen;
  j.isVisible = room.isVisible;
  for (const Seat& s : room.seats) j.players.push_back(s.player);
  j.master = room.master;
  j.actor = seat.player.actorNumber;
  j.token = seat.token;
  j.created = created;
  j.rejoined = rejoined;
  Send(c, j);
  if (!room.level.empty()) Send(c, LevelChange{room.level});
  for (const Object& o : room.objects) Send(c, CreatedEvent{o.owner, o.templateName, o.viewIds, o.data});
  for (int v : room.destroyedSceneViews) Send(c, DestroyedEvent{v});
  for (const Buffered& b : room.buffer) Send(c, RpcEvent{b.sender, b.viewId, b.method, b.args});
}

void RoomCore::On(ConnId c, Conn& conn, const LeaveRoomRequest&) {
  RoomState* room = conn.room;
  if (!room) return Refuse(c, conn, "leaving a room", "in no room");
  const bool was = IsListed(InfoOf(*room));
  RemoveSeat(*room, conn.actor);
  Send(c, RoomLeft{});
  ListingChanged(*room, was);
  RemoveRoomIfEmpty(*room);
}

void RoomCore::ListingChanged(RoomState& room, bool wasListed) {
  const RoomInfo info = InfoOf(room);
  directory_->Update(info);
  if ((wasListed || !info.removedFromList) && !lobby_.empty()) out_.Send(lobby_, RoomListUpdate{{info}});
}

std::vector<RoomInfo> RoomCore::ListedRooms() const {
  std::vector<RoomInfo> out;
  for (const DirectoryEntry& e : directory_->Listed()) out.push_back(e.info);
  return out;
}

}  // namespace pr::server
