// The room core: admission and the lobby (creating, joining, rejoining and leaving rooms, the listing).
#include "platform/net/server/RoomCore.h"

#include "platform/net/server/RoomCoreInternal.h"

namespace pr::server {

using namespace detail;

// A repeated request from a peer already in the lobby adds no second entry to lobby_, but it still
// gets the reply and the list again.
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

// Ignored without a reply when the peer is not in the lobby. The inLobby flag and the entry in
// lobby_ change together, here and wherever a room is entered.
void RoomCore::On(ConnId c, Conn& conn, const LeaveLobbyRequest&) {
  if (!conn.inLobby) return;
  conn.inLobby = false;
  EraseValue(lobby_, c);
  Send(c, LobbyLeft{});
}

// When this returns false it has already sent the failure, so callers just return. The awaiting
// flag keeps a connection to one directory question at a time.
bool RoomCore::ReadyForRoom(ConnId c, Conn& conn, RequestKind kind) {
  if (conn.awaiting) {
    Fail(c, kind, NetErrorCode::NotReady, "another room request is under way");
    return false;
  }
  if (!conn.room) return true;
  Fail(c, kind, NetErrorCode::NotReady, "already in room '" + conn.room->name + "'");
  return false;
}

// The limit is in bytes: 20 letters of two bytes each count as 40. An empty name passes, because a
// create without a name gets a generated one; handlers that need a name check for that themselves.
bool RoomCore::ValidRoomName(ConnId c, Conn&, const std::string& name, RequestKind kind) {
  if (name.size() <= settings_.maxRoomNameLength) return true;
  Fail(c, kind, NetErrorCode::InvalidRequest,
       "a room name may have at most " + std::to_string(settings_.maxRoomNameLength) + " bytes");
  return false;
}

// Zero stays zero and means the room sets no maximum; WhyNotAdmitted then applies the server's
// cap. With a cap of 16, a request for 300 becomes 255 and then 16, and -3 becomes 0.
int RoomCore::ClampMax(int requested) const {
  int v = std::clamp(requested, 0, 255);
  if (v > settings_.maxPlayersPerRoom) v = settings_.maxPlayersPerRoom;
  return v;
}

// Directory answers look their connection up again by id here, since it may have closed while the
// question was out. The awaiting flag is cleared even when the result is null, which means the
// connection is gone or already in a room.
RoomCore::Conn* RoomCore::Awaited(ConnId c) {
  auto it = conns_.find(c);
  if (it == conns_.end()) return nullptr;
  it->second.awaiting = false;
  return it->second.room ? nullptr : &it->second;
}

void RoomCore::On(ConnId c, Conn& conn, const JoinRandomRequest&) {
  if (!ReadyForRoom(c, conn, RequestKind::JoinRandom)) return;
  // The oldest joinable room anywhere. The listing does not know this server's cap on rooms
  // made without a maximum, so one of ours gets the same admission as a join by name, and
  // the next listed ones if it does not pass.
  for (const DirectoryEntry& e : directory_->Listed()) {
    auto it = rooms_.find(e.info.name);
    if (it != rooms_.end()) {
      // A room held here that does not admit is passed over silently; only the end of the loop
      // sends a failure.
      if (!WhyNotAdmitted(*it->second)) return Enter(c, conn, *it->second, false);
    } else if (IsJoinable(e.info) && e.location != settings_.location && !e.address.empty()) {
      // This ends the search. If no seat can be reserved there, SendElsewhere reports the failure
      // and no further room is tried.
      return SendElsewhere(c, conn, RequestKind::JoinRandom, e.info.name, e.address);
    }
  }
  Fail(c, RequestKind::JoinRandom, NetErrorCode::NoRoomFound, "no open room to join");
}

void RoomCore::On(ConnId c, Conn& conn, const CreateRoomRequest& m) {
  if (!ReadyForRoom(c, conn, RequestKind::Create) || !ValidRoomName(c, conn, m.name, RequestKind::Create)) return;
  NewRoom room{m.name, m.maxPlayers, m.isOpen, m.isVisible};
  room.bots = m.bots;
  CreateAndEnter(c, conn, std::move(room), false);
}

void RoomCore::On(ConnId c, Conn& conn, const JoinRoomRequest& m) {
  if (!ReadyForRoom(c, conn, RequestKind::Join) || !ValidRoomName(c, conn, m.name, RequestKind::Join)) return;
  Join(c, conn, m.name);
}

void RoomCore::On(ConnId c, Conn& conn, const JoinOrCreateRequest& m) {
  if (!ReadyForRoom(c, conn, RequestKind::Join) || !ValidRoomName(c, conn, m.name, RequestKind::Join)) return;
  // Refused here because Claimed takes an empty name as a wish for a generated one, which would
  // make a new room nobody asked to join.
  if (m.name.empty()) return Fail(c, RequestKind::Join, NetErrorCode::InvalidRequest, "a room name is needed");
  if (rooms_.count(m.name) || directory_->Find(m.name)) return Join(c, conn, m.name);
  if (auto it = claiming_.find(m.name); it != claiming_.end()) {
    // This server is claiming the name already: the answer decides for this request too.
    conn.awaiting = true;
    // The whole request is parked so that Claimed can run it from the top after the answer. If the
    // claim succeeded, the rerun finds the room in rooms_ and joins it.
    it->second.emplace_back(c, m);
    return;
  }
  NewRoom room{m.name, m.maxPlayers, m.isOpen, m.isVisible};
  room.bots = m.bots;
  CreateAndEnter(c, conn, std::move(room), true);
}

// The limits are checked before the directory is asked, so a refusal leaves no claimed name
// behind. Failures carry the kind the client asked for: join-or-create reports as Join.
void RoomCore::CreateAndEnter(ConnId c, Conn& conn, NewRoom room, bool orJoin) {
  const RequestKind kind = orJoin ? RequestKind::Join : RequestKind::Create;
  if (draining_)
    return Fail(c, kind, NetErrorCode::ServerFull, "this server is draining before a stop: it makes no new rooms");
  // Claims still waiting for an answer count as rooms. With a limit of 10, nine rooms and one open
  // claim already refuse the next, so several claims answered together cannot pass the limit.
  if (settings_.maxRooms > 0 && rooms_.size() + claiming_.size() >= static_cast<std::size_t>(settings_.maxRooms))
    return Fail(c, kind, NetErrorCode::ServerFull, "the server holds as many rooms as it may");
  if (!WithinBudget(kRoomCost))
    return Fail(c, kind, NetErrorCode::ServerFull, "the server is at its memory budget");
  conn.awaiting = true;
  // Attempt 0 never reads the result, so the one passed here only fills the parameter.
  Claimed(c, std::move(room), orJoin, 0, ClaimResult{ClaimOutcome::Taken, {}, {}});
}

// Asks for the name (attempt 0 asks only), or takes the directory's answer to the last ask;
// the joins or creates of that name that waited for the answer are then taken again.
void RoomCore::Claimed(ConnId c, NewRoom room, bool orJoin, int attempt, const ClaimResult& result) {
  if (attempt > 0) {
    std::vector<std::pair<ConnId, JoinOrCreateRequest>> waiting;
    if (auto it = claiming_.find(room.name); it != claiming_.end()) {
      // The waiting list is taken out and its entry erased before anything is rerun, because a
      // rerun request can start a new claim for the same name and put a fresh entry in claiming_.
      waiting = std::move(it->second);
      claiming_.erase(it);
    }
    // The claimant is served before those waiting, so a room it creates exists when their requests
    // run again. The room is passed by reference: a retry comes back with its name cleared.
    const bool again = ClaimAnswered(c, room, orJoin, attempt, result);
    for (const auto& [w, request] : waiting)
      if (Conn* wc = Awaited(w)) On(w, *wc, request);
    if (!again) return;
  }
  // True on the first ask of a nameless create and after each generated name that was taken. If
  // the counter stands at 4, "Room 5" is asked for, and if that is taken, "Room 6".
  if (room.name.empty()) {
    room.generated = true;
    room.name = "Room " + std::to_string(++namelessRooms_);
  }
  claiming_[room.name];  // before the ask: an in-process directory answers inside it
  // The name is copied because room is moved into the callback within the same call, and a
  // reference to room.name could then refer to an emptied string.
  const std::string name = room.name;
  // The callback holds the connection's id rather than a reference to its Conn, which may be gone
  // when the answer comes.
  directory_->Claim(name, settings_.location, [this, c, room = std::move(room), orJoin, attempt](const ClaimResult& r) {
    Claimed(c, room, orJoin, attempt + 1, r);
  });
}

// Returns true only when another generated name should be asked for. On every other path the
// request is finished: the room was entered, a reply or redirect is under way, or the connection
// no longer waits.
bool RoomCore::ClaimAnswered(ConnId c, NewRoom& room, bool orJoin, int attempt, const ClaimResult& result) {
  const RequestKind kind = orJoin ? RequestKind::Join : RequestKind::Create;
  {
    Conn* conn = Awaited(c);
    if (result.outcome == ClaimOutcome::Claimed) {
      // The name is given back, since otherwise it would stay claimed with no room behind it.
      if (!conn) return directory_->Remove(room.name), false;  // gone, or in a room meanwhile
      auto state = std::make_unique<RoomState>();
      state->name = room.name;
      state->maxPlayers = ClampMax(room.maxPlayers);
      state->isOpen = room.isOpen;
      state->isVisible = room.isVisible;
      // Negative leaves the number to the game; the server only caps it.
      state->bots = room.bots < 0 ? -1 : std::min(room.bots, settings_.maxBotsPerRoom);
      RoomState& r = *state;
      rooms_[room.name] = std::move(state);
      // The reference stays valid after the move into rooms_, because only ownership of the heap
      // object moved. The room must be in the map before its creator enters.
      return Enter(c, *conn, r, true), false;
    }
    if (!conn) return false;
    if (result.outcome == ClaimOutcome::Unavailable)
      return Fail(c, kind, NetErrorCode::ServerFull, "no new rooms for now: the room directory cannot be reached"),
             false;
    if (room.generated) {
      // The attempt number counts answers, so a nameless create asks for at most 64 names before
      // it gives up.
      if (attempt >= 64) return Fail(c, kind, NetErrorCode::ServerFull, "no free room name was found"), false;
      room.name.clear();
    } else if (orJoin && !result.address.empty() && result.holder != settings_.location) {
      // Losing the claim to another server still satisfies a join-or-create: the player is sent to
      // the holder. A plain create ends in RoomAlreadyExists instead.
      return SendElsewhere(c, *conn, RequestKind::Join, room.name, result.address), false;
    } else if (orJoin && rooms_.count(room.name)) {
      return Join(c, *conn, room.name), false;
    } else {
      return Fail(c, kind, NetErrorCode::RoomAlreadyExists, "room '" + room.name + "' already exists"), false;
    }
    // Awaited cleared the flag above, and another question is about to go out for this connection.
    conn->awaiting = true;
    return true;
  }
}

// Rooms held here win over the directory. A directory entry that names this server but has no room
// in rooms_ counts as not existing, so a player is never redirected back here.
void RoomCore::Join(ConnId c, Conn& conn, const std::string& name) {
  auto it = rooms_.find(name);
  if (it == rooms_.end()) {
    const auto elsewhere = directory_->Find(name);
    if (!elsewhere || elsewhere->location == settings_.location || elsewhere->address.empty())
      return Fail(c, RequestKind::Join, NetErrorCode::RoomDoesNotExist, "room '" + name + "' does not exist");
    // What the listing says is checked here; the holder checks again when the player comes.
    const RoomInfo& info = elsewhere->info;
    if (!info.isOpen) return Fail(c, RequestKind::Join, NetErrorCode::RoomClosed, "room '" + name + "' is closed");
    // A listed maximum of 0 passes at any player count, because the holder's own cap is not in the
    // listing. With a maximum of 4, the fifth player is refused here.
    if (info.maxPlayers != 0 && info.playerCount >= info.maxPlayers)
      return Fail(c, RequestKind::Join, NetErrorCode::RoomFull, "room '" + name + "' is full");
    return SendElsewhere(c, conn, RequestKind::Join, name, elsewhere->address);
  }
  RoomState& room = *it->second;
  // The error code comes from isOpen alone, so a room out of actor numbers is reported as
  // RoomFull, with the exact reason in the text.
  if (const char* why = WhyNotAdmitted(room))
    return Fail(c, RequestKind::Join, room.isOpen ? NetErrorCode::RoomFull : NetErrorCode::RoomClosed,
                "room '" + name + "' " + why);
  Enter(c, conn, room, false);
}

// The client gets one answer: a Redirect with the token it must present to the other server, or a
// failure. It stays connected here and may send another room request afterwards.
void RoomCore::SendElsewhere(ConnId c, Conn& conn, RequestKind kind, const std::string& name,
                             const std::string& address) {
  conn.awaiting = true;
  directory_->Reserve(name, [this, c, kind, name, address](std::optional<std::string> token) {
    if (!Awaited(c)) return;
    if (!token)
      return Fail(c, kind, NetErrorCode::NotReady,
                  "room '" + name + "' lives on another server, and no seat there could be reserved now");
    Send(c, Redirect{kind, name, address, *token});
  });
}

void RoomCore::On(ConnId c, Conn& conn, const JoinReservedRequest& m) {
  if (!ReadyForRoom(c, conn, RequestKind::Join) || !ValidRoomName(c, conn, m.name, RequestKind::Join)) return;
  // Checked before redeeming, so that a reservation is not used up for a room this server cannot
  // let the player into.
  if (!rooms_.count(m.name))
    return Fail(c, RequestKind::Join, NetErrorCode::RoomDoesNotExist, "room '" + m.name + "' is not held here");
  conn.awaiting = true;
  directory_->Redeem(m.name, m.reservation, [this, c, name = m.name](bool ok) {
    Conn* conn = Awaited(c);
    if (!conn) return;
    if (!ok)
      return Fail(c, RequestKind::Join, NetErrorCode::InvalidRequest,
                  "the seat reservation for room '" + name + "' has run out or was used");
    // The room is looked up again by name, since it can close, fill up or vanish while the
    // directory answers. A redeemed reservation does not bypass the admission check.
    Join(c, *conn, name);
  });
}

void RoomCore::On(ConnId c, Conn&, const ListRoomsRequest&) {
  std::vector<ListedRoom> all = DirectoryRooms();
  // In pieces, each within a message's size.
  std::size_t at = 0;
  do {
    // If a piece held 50 rooms, 120 would go out as 50, 50 and 20, the last with more false. The
    // loop body runs at least once, so an empty directory still gets one closing message.
    const std::size_t end = std::min(all.size(), at + kRoomsPerDirectoryMessage);
    RoomDirectoryListing part;
    part.rooms.assign(all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(end));
    part.more = end < all.size();
    Send(c, part);
    at = end;
  } while (at < all.size());
}

// Null means admitted. The count is of seats, so a place held for a player who lost its connection
// is still taken. Actor numbers run out only when no fresh number is left and none has been freed.
const char* RoomCore::WhyNotAdmitted(const RoomState& room) const {
  const int cap = room.maxPlayers == 0 ? settings_.maxPlayersPerRoom : room.maxPlayers;
  if (!room.isOpen) return "is closed";
  if (static_cast<int>(room.seats.size()) >= cap) return "is full";
  if (room.nextActor > kMaxActor && room.freedActors.empty()) return "has run out of actor numbers";
  return nullptr;
}

// The room must be new or have passed WhyNotAdmitted: with no fresh numbers left, the code below
// takes the front of freedActors without checking that there is one.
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
  // Sent before the new seat is added, so it goes to those already there; the newcomer learns of
  // itself from RoomJoined.
  SendToRoom(room, PlayerEntered{seat.player});
  room.seats.push_back(seat);
  conn.room = &room;
  conn.actor = seat.player.actorNumber;
  if (conn.inLobby) {
    conn.inLobby = false;
    EraseValue(lobby_, c);
  }
  // The master is settled before SendRoomTo, because RoomJoined carries it.
  PickMaster(room, conn.actor);
  // The stored seat is passed, not the local copy, since SendRoomTo writes the catch-up position
  // into it.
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
  // A zero token never matches. Without this check, anyone who knows a room name and an actor
  // number could take over the seat.
  if (m.token == 0 || seat->token != m.token)
    return Fail(c, RequestKind::Join, NetErrorCode::InvalidRequest,
                "the seat of actor " + std::to_string(m.actor) + " in '" + m.name + "' is not yours");
  if (seat->conn != 0) {
    // The player noticed the loss before the server did: the new connection wins.
    const ConnId old = seat->conn;
    auto o = conns_.find(old);
    if (o != conns_.end()) {
      // The old connection is detached and erased here, so nothing leads from it to the seat that
      // the new connection takes over. Its goodbye is sent before the close.
      o->second.room = nullptr;
      Send(old, Goodbye{DisconnectCause::ServerRefused, "replaced by a newer connection of the same player"});
      out_.Close(old);
      conns_.erase(o);
    }
  }
  // The seat keeps its actor number and its token, so the player can come back with the same token
  // after a further loss.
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

// The header goes first, then the level, then the room's contents through CatchUp. A rejoining
// player gets the contents from the start again, since the position is reset here.
void RoomCore::SendRoomTo(ConnId c, RoomState& room, Seat& seat, bool created, bool rejoined) {
  RoomJoined j;
  j.name = room.name;
  j.maxPlayers = room.maxPlayers;
  j.isOpen = room.isOpen;
  j.isVisible = room.isVisible;
  j.bots = room.bots;
  for (const Seat& s : room.seats) j.players.push_back(s.player);
  j.master = room.master;
  j.actor = seat.player.actorNumber;
  j.token = seat.token;
  j.created = created;
  j.rejoined = rejoined;
  Send(c, j);
  if (!room.level.empty()) Send(c, LevelChange{room.level});
  seat.catchup = kObjectsPhase;
  seat.catchupAfter = 0;
  // Entries numbered from here on arose after the player came. CatchUp uses this to tell the
  // player's new entries from those of an earlier connection.
  seat.catchupFrom = room.nextSeq;
  // False means the send window filled up before the end. The connection is then queued, once
  // only, and Pump continues from the saved position.
  if (!CatchUp(room, seat, false) && std::find(catchingUp_.begin(), catchingUp_.end(), c) == catchingUp_.end())
    catchingUp_.push_back(c);
}

namespace {
// The first entry of a list in number order numbered past `after`.
template <typename List>
auto NextAfter(List& list, std::uint64_t after) {
  // The list must be sorted by seq. With entries 3, 7 and 9 and a position of 7, this finds 9, and
  // it does so even if 7 has been removed meanwhile, which is why a number is kept and not an
  // iterator.
  return std::upper_bound(list.begin(), list.end(), after,
                          [](std::uint64_t a, const auto& entry) { return a < entry.seq; });
}
}  // namespace

// Sends objects, then destroyed scene objects, then buffered calls, and returns true once all
// three lists are out. With all set, it ignores the send window and finishes in one go.
bool RoomCore::CatchUp(RoomState& room, Seat& seat, bool all) {
  const ConnId c = seat.conn;
  // Entries the player made itself since it came are on its side already.
  auto own = [&](int who, std::uint64_t seq) { return who == seat.player.actorNumber && seq >= seat.catchupFrom; };
  while (seat.catchup != kCaughtUp) {
    // The backlog is checked before each entry, so the window can be exceeded by the last entry
    // sent.
    if (!all && out_.Backlog(c) >= settings_.snapshotWindowBytes) return false;
    bool phaseDone = false;
    if (seat.catchup == kObjectsPhase) {
      auto it = NextAfter(room.objects, seat.catchupAfter);
      if (!(phaseDone = it == room.objects.end())) {
        // The position moves on even when the entry is skipped as the player's own; otherwise the
        // loop would find the same entry forever.
        seat.catchupAfter = it->seq;
        // If catchupFrom is 40, the player's object 35 from before a reconnect is sent, but its
        // object 41, made since, is not.
        if (!own(it->owner, it->seq)) Send(c, CreatedEvent{it->owner, it->templateName, it->viewIds, it->data});
      }
    } else if (seat.catchup == kSceneDestroysPhase) {
      auto it = NextAfter(room.destroyedSceneViews, seat.catchupAfter);
      if (!(phaseDone = it == room.destroyedSceneViews.end())) {
        seat.catchupAfter = it->seq;
        if (!own(it->by, it->seq)) Send(c, DestroyedEvent{it->viewId});
      }
    } else {
      auto it = NextAfter(room.buffer, seat.catchupAfter);
      if (!(phaseDone = it == room.buffer.end())) {
        seat.catchupAfter = it->seq;
        if (!own(it->sender, it->seq)) Send(c, RpcEvent{it->sender, it->viewId, it->method, it->args});
      }
    }
    if (phaseDone) {
      // The phases are consecutive numbers in sending order, and kCaughtUp must directly follow
      // the last one, as this step is what ends the loop.
      ++seat.catchup;
      seat.catchupAfter = 0;  // each list is sent from its start
    }
  }
  return true;
}

// Decides what a live message does for a seat still catching up: go out now, be left to the
// snapshot, or wait until the snapshot is complete. A buffered call yields Skip in any phase, so
// the answer does not suit a seat that has caught up.
RoomCore::Live RoomCore::LiveFor(const Seat& seat, const ServerMessage& m, std::uint64_t seq) {
  // A new entry (an object, a scene object destroyed, a buffered call) is sent by the cache
  // when the snapshot has not passed its list yet, since it is numbered past what was sent.
  if (std::holds_alternative<CreatedEvent>(m)) return seat.catchup > kObjectsPhase ? Live::Send : Live::Skip;
  if (const auto* d = std::get_if<DestroyedEvent>(&m)) {
    if (d->viewId < kViewsPerActor) return seat.catchup > kSceneDestroysPhase ? Live::Send : Live::Skip;
    // An object the peer was sent goes on its side too; one it was not sent is gone from the cache.
    const bool sent = seat.catchup > kObjectsPhase || seq <= seat.catchupAfter;
    // Here seq is compared as the destroyed object's number. In the objects phase at position 20,
    // the destruction of object 12 is sent, while that of object 25 is skipped because the peer
    // never saw it.
    return sent ? Live::Send : Live::Skip;
  }
  // Buffered calls have a number and are in the last list, so the snapshot delivers them. A call
  // with number 0 is in no list and must follow the snapshot, which brings the objects it may
  // refer to.
  if (std::holds_alternative<RpcEvent>(m)) return seq != 0 ? Live::Skip : Live::CatchUpFirst;
  return Live::Send;  // the room's players, master and flags: the snapshot's header is out
}

// Continues unfinished snapshots as their backlogs drain. The room is found through the connection
// each time, so a player who left simply falls out of the list here.
void RoomCore::Pump() {
  std::erase_if(catchingUp_, [&](ConnId c) {
    auto it = conns_.find(c);
    if (it == conns_.end() || !it->second.room) return true;
    Seat* seat = SeatOf(*it->second.room, it->second.actor);
    if (!seat || seat->conn != c) return true;  // gone, or the seat has a newer connection
    return CatchUp(*it->second.room, *seat, false);
  });
}

void RoomCore::On(ConnId c, Conn& conn, const LeaveRoomRequest&) {
  RoomState* room = conn.room;
  if (!room) return Refuse(c, conn, "leaving a room", "in no room");
  const bool was = IsListed(InfoOf(*room));
  RemoveSeat(*room, conn.actor);
  Send(c, RoomLeft{});
  // The listing is updated before the room may be removed, because RemoveRoomIfEmpty can destroy
  // the room this reference points to.
  ListingChanged(*room, was);
  RemoveRoomIfEmpty(*room);
}

// The caller takes wasListed before its change. The directory hears of each change, the lobby only
// if the room was listed before or is now: a room that gets hidden is sent once, marked as
// removed, and later changes stay silent.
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

std::vector<ListedRoom> RoomCore::DirectoryRooms() const {
  std::vector<ListedRoom> out;
  // Entries without players are left out, such as names claimed for rooms not yet entered. For
  // rooms held here, this server's own draining flag counts as well as the entry's.
  for (const DirectoryEntry& e : directory_->All())
    if (e.info.playerCount > 0)
      out.push_back(ListedRoom{e.info, e.location, e.address, e.draining || (draining_ && HasRoom(e.info.name))});
  return out;
}

// Tells the lobby by the same rule as ListingChanged but does not update the directory, since the
// change came from there and is not this server's to publish.
void RoomCore::RemoteListingChanged(const RoomInfo& info, bool wasListed) {
  if ((wasListed || !info.removedFromList) && !lobby_.empty()) out_.Send(lobby_, RoomListUpdate{{info}});
}

}  // namespace pr::server
