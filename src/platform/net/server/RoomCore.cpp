/*
 * Holds the rooms, seats, views and lobby for the connections of a transport and decides which
 * client requests are carried out. The transport reports Opened, Receive, Rejected and Closed and
 * moves time with Advance; answers go back through CoreOutput. Receive checks for a hello and the
 * message rate, then picks an On overload, which changes the room and relays the result to its
 * other players. A change that can affect the listing notes whether the room was listed, is made,
 * and then goes to ListingChanged. Rooms keep their level, objects and buffered calls so that
 * SendRoomTo can bring a newcomer up to date.
 */
#include "platform/net/server/RoomCore.h"

#include <algorithm>
#include <climits>

namespace pr::server {

namespace {
constexpr std::size_t kMaxNameLength = 128;  // levels and templates
// Actor numbers are never reused; the last one still leaves room for its view ids.
constexpr int kMaxActor = INT_MAX / kViewsPerActor - 1;

// Keeps the order of the remaining values; a value that is not there changes nothing.
template <typename T>
void EraseValue(std::vector<T>& v, const T& x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

// Cut to at most n bytes without splitting a UTF-8 sequence.
std::string Bounded(std::string s, std::size_t n) {
  if (s.size() <= n) return s;
  // The loop below steps back over continuation bytes. Cutting "aé" (61 C3 A9) to 2 bytes starts
  // at A9, steps to C3 and stops, leaving "a".
  std::size_t cut = n;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  s.resize(cut);
  return s;
}
}  // namespace

// Without a directory the core uses a LocalRoomDirectory of its own.
RoomCore::RoomCore(CoreSettings settings, CoreOutput& out, std::unique_ptr<RoomDirectory> directory)
    : settings_(std::move(settings)),
      out_(out),
      directory_(directory ? std::move(directory) : std::make_unique<LocalRoomDirectory>()),
      tokens_(settings_.seed) {}

// Makes the token that a rejoin must present for its seat. A non-zero seed draws from the
// generator the constructor seeded; a seed of 0 combines two draws of entropy_.
std::uint64_t RoomCore::NewToken() {
  std::uint64_t t = 0;
  if (settings_.seed != 0)
    t = tokens_();
  else
    t = (static_cast<std::uint64_t>(entropy_()) << 32) ^ entropy_();
  return t | 1;  // never 0, which means "no token"
}

RoomCore::~RoomCore() = default;

// --- connections --------------------------------------------------------------------------

ConnId RoomCore::Opened() {
  const ConnId c = ++nextConn_;
  Conn& conn = conns_[c];
  // A new connection starts with its full burst of messages available.
  conn.tokens = settings_.burst;
  conn.lastRefill = now_;
  return c;
}

// Ends a connection, whether the transport lost it or Drop closed it. An unknown id is ignored, so
// a second call does nothing.
void RoomCore::Closed(ConnId c, bool timedOut) {
  auto it = conns_.find(c);
  if (it == conns_.end()) return;
  Conn& conn = it->second;
  EraseValue(lobby_, c);
  if (RoomState* room = conn.room) {
    Seat* seat = SeatOf(*room, conn.actor);
    // Only the connection that holds the seat decides for it: an older one of a player
    // that has rejoined since goes quietly.
    if (seat && seat->conn == c) {
      // Only a lost connection keeps its seat, and only with a grace period set. The seat still
      // counts towards the room's size; with conn at 0, sends pass it by.
      if (timedOut && settings_.gracePeriod > 0) {
        seat->conn = 0;
        seat->player.isInactive = true;
        seat->inactiveSince = now_;
        // Brings the next walk in Advance forward if needed. At time 100 with a grace period of 30
        // this seat is due at 130, but an earlier due time of 110 stays.
        nextExpiry_ = std::min(nextExpiry_, now_ + settings_.gracePeriod);
        out_.Log("actor " + std::to_string(conn.actor) + " in '" + room->name + "' dropped; seat held for " +
                 std::to_string(static_cast<int>(settings_.gracePeriod)) + " s");
        SendToRoom(*room, PlayerActivity{conn.actor, true});
        PickMaster(*room);
      } else {
        // Taken before the seat goes, because ListingChanged must tell the lobby about a room that
        // was listed and no longer is.
        const bool was = IsListed(InfoOf(*room));
        RemoveSeat(*room, conn.actor);
        ListingChanged(*room, was);
        RemoveRoomIfEmpty(*room);
      }
    }
  }
  // Erased last: conn refers to this entry, and RemoveSeat looks it up to clear its room.
  conns_.erase(c);
}

void RoomCore::Advance(double now) {
  // Time only moves forward; an equal or earlier value is ignored.
  if (now <= now_) return;
  now_ = now;
  // Called for every packet: the walk over every seat waits until a held seat may be due.
  if (now_ < nextExpiry_) return;
  // Rebuilt by the walk from the seats that are still held. It stays infinite when none are, and
  // then no call walks the rooms.
  nextExpiry_ = std::numeric_limits<double>::infinity();
  // Collected first and removed afterwards, since removing seats and empty rooms would change the
  // containers being walked.
  std::vector<std::pair<std::string, int>> expired;
  for (const auto& [name, room] : rooms_)
    for (const Seat& s : room->seats) {
      if (!s.player.isInactive) continue;
      if (now_ - s.inactiveSince >= settings_.gracePeriod)
        expired.emplace_back(name, s.player.actorNumber);
      else
        nextExpiry_ = std::min(nextExpiry_, s.inactiveSince + settings_.gracePeriod);
    }
  for (const auto& [name, actor] : expired) {
    auto it = rooms_.find(name);
    if (it == rooms_.end()) continue;
    RoomState& room = *it->second;
    out_.Log("actor " + std::to_string(actor) + " in '" + name + "' did not come back; it leaves");
    const bool was = IsListed(InfoOf(room));
    RemoveSeat(room, actor);
    ListingChanged(room, was);
    RemoveRoomIfEmpty(room);
  }
}

void RoomCore::Receive(ConnId c, const ClientMessage& message) {
  auto it = conns_.find(c);
  if (it == conns_.end()) return;
  Conn& conn = it->second;
  // Checked before the rate limit. A connection whose first message is anything but a hello is
  // closed, not just refused.
  if (!conn.greeted && !std::holds_alternative<Hello>(message)) {
    Drop(c, DisconnectCause::ServerRefused, "a client must say hello first");
    return;
  }
  // False can also mean that the connection was dropped and conn no longer exists, so nothing may
  // use it after this.
  if (!RateAllows(c, conn)) return;
  // The type held by the message selects the On overload.
  std::visit([&](const auto& m) { On(c, conn, m); }, message);
}

// Handles a message that did not decode. Before the hello it ends the connection; afterwards it
// costs a token like any other message and is answered with a refusal.
void RoomCore::Rejected(ConnId c, const std::string& error) {
  auto it = conns_.find(c);
  if (it == conns_.end()) return;
  if (!it->second.greeted) return Drop(c, DisconnectCause::ServerRefused, "not a client of this server: " + error);
  if (RateAllows(c, it->second)) Refuse(c, it->second, "a message", error);
}

// A token bucket: tokens refill at messagesPerSecond up to burst, and each message costs one. With
// a rate of 10 and an empty bucket, half a second of quiet gives 5 tokens, so five messages pass
// and a sixth at the same moment is dropped. A rate of 0 or less turns the limit off.
bool RoomCore::RateAllows(ConnId c, Conn& conn) {
  if (settings_.messagesPerSecond <= 0) return true;
  const double dt = now_ - conn.lastRefill;
  conn.lastRefill = now_;
  conn.tokens = std::min(settings_.burst, conn.tokens + dt * settings_.messagesPerSecond);
  // Strikes fade at the rate at which tokens return, so short bursts spread over time do not add
  // up to a disconnect.
  conn.strikes = std::max(0.0, conn.strikes - dt * settings_.messagesPerSecond);
  if (conn.tokens >= 1) {
    conn.tokens -= 1;
    conn.throttled = false;
    return true;
  }
  conn.strikes += 1;
  // With a burst of 20, the strike that takes the count above 20 closes the connection.
  if (conn.strikes > settings_.burst) {
    Drop(c, DisconnectCause::ServerRefused, "disconnected for sending too fast");
    return false;
  }
  // Only the first dropped message of a run is answered, so a flood of messages does not cause a
  // flood of refusals. The next message that passes resets this.
  if (!conn.throttled) {
    conn.throttled = true;
    Refuse(c, conn, "messages", "sending too fast; messages are dropped");
  }
  return false;
}

void RoomCore::Refuse(ConnId c, const Conn& conn, const std::string& what, const std::string& reason) {
  out_.Log("refused " + what + " from " + Who(c, conn) + ": " + reason);
  Send(c, Refused{what + ": " + reason});
}

// Answers a failed request to enter a room with a code the client can act on. Unlike Refuse, it
// writes no log line.
void RoomCore::Fail(ConnId c, RequestKind kind, NetErrorCode code, const std::string& message) {
  Send(c, RequestFailed{kind, code, message});
}

// The order matters: the goodbye must be queued before Close makes the transport forget the
// connection, and Closed then gives up the seat without a grace period. A caller's Conn reference
// is invalid afterwards, so callers return at once.
void RoomCore::Drop(ConnId c, DisconnectCause cause, const std::string& reason) {
  auto it = conns_.find(c);
  if (it == conns_.end()) return;
  out_.Log("closing " + Who(c, it->second) + ": " + reason);
  Send(c, Goodbye{cause, reason});
  out_.Close(c);
  Closed(c, false);
}

std::string RoomCore::Who(ConnId c, const Conn& conn) const {
  std::string s = "connection " + std::to_string(c);
  if (conn.room) s = "actor " + std::to_string(conn.actor) + " in '" + conn.room->name + "' (" + s + ")";
  return s;
}

// --- connection and lobby -------------------------------------------------------------------

void RoomCore::On(ConnId c, Conn& conn, const Hello& m) {
  // A second hello changes nothing, so the nickname stays as first given.
  if (conn.greeted) return Refuse(c, conn, "hello", "already connected");
  if (m.protocol != kProtocolVersion)
    return Drop(c, DisconnectCause::ServerRefused,
                "protocol version " + std::to_string(m.protocol) + " is not spoken here (this server speaks " +
                    std::to_string(kProtocolVersion) + ")");
  // An empty version in the settings admits clients of every game version.
  if (!settings_.gameVersion.empty() && m.gameVersion != settings_.gameVersion)
    return Drop(c, DisconnectCause::ServerRefused,
                "game version '" + Bounded(m.gameVersion, 32) + "' is not served here (this server serves '" +
                    settings_.gameVersion + "')");
  conn.greeted = true;
  conn.nickName = Bounded(m.nickName, settings_.maxNickNameLength);
  Send(c, Welcome{});
}

void RoomCore::On(ConnId c, Conn& conn, const JoinLobbyRequest&) {
  if (conn.room) return Refuse(c, conn, "joining the lobby", "in a room");
  // A repeated request is answered again, but the connection enters lobby_ only once; a second
  // entry would double each update it gets.
  if (!conn.inLobby) {
    conn.inLobby = true;
    lobby_.push_back(c);
  }
  Send(c, LobbyJoined{});
  std::vector<RoomInfo> list = ListedRooms();
  // Nothing follows LobbyJoined when no room is listed.
  if (!list.empty()) Send(c, RoomListUpdate{std::move(list)});
}

void RoomCore::On(ConnId c, Conn& conn, const LeaveLobbyRequest&) {
  if (!conn.inLobby) return;
  conn.inLobby = false;
  EraseValue(lobby_, c);
  Send(c, LobbyLeft{});
}

// --- admission ------------------------------------------------------------------------------

bool RoomCore::ReadyForRoom(ConnId c, Conn& conn, RequestKind kind) {
  // A connection holds one seat at most, so a player must leave its room before entering another.
  if (!conn.room) return true;
  Fail(c, kind, NetErrorCode::NotReady, "already in room '" + conn.room->name + "'");
  return false;
}

// Checks the length only. An empty name passes: creating a room then generates one, while
// join-or-create refuses it separately.
bool RoomCore::ValidRoomName(ConnId c, Conn&, const std::string& name, RequestKind kind) {
  if (name.size() <= settings_.maxRoomNameLength) return true;
  Fail(c, kind, NetErrorCode::InvalidRequest,
       "a room name may have at most " + std::to_string(settings_.maxRoomNameLength) + " bytes");
  return false;
}

// A result of 0 means the room has no maximum of its own, and WhyNotAdmitted applies the server's
// cap. With a cap of 20, a request for 300 becomes 255 and then 20, while -5 becomes 0. The bound
// of 255 also lets the value fit the byte in RoomInfo.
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
    // A listed room that is not in rooms_ gives null, like one that is full or closed, and the
    // search goes on.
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
  // An existing room is joined as it stands; the maximum and flags in the request count only when
  // the room is created.
  if (rooms_.count(m.name)) return Join(c, conn, m.name);
  CreateAndEnter(c, conn, m.name, m.maxPlayers, m.isOpen, m.isVisible);
}

void RoomCore::CreateAndEnter(ConnId c, Conn& conn, std::string name, int maxPlayers, bool open, bool visible) {
  // Checked before a name is claimed, so a refused creation leaves no claim behind. A maxRooms of
  // 0 means no limit.
  if (settings_.maxRooms > 0 && rooms_.size() >= static_cast<std::size_t>(settings_.maxRooms))
    return Fail(c, RequestKind::Create, NetErrorCode::ServerFull, "the server holds as many rooms as it may");
  // The counter moves on until the directory grants a name: if "Room 3" is taken, "Room 4" is
  // tried.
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
  // Taken before the pointer moves into the map; the room itself stays at the same address.
  RoomState& r = *room;
  rooms_[name] = std::move(room);
  Enter(c, conn, r, true);
}

void RoomCore::Join(ConnId c, Conn& conn, const std::string& name) {
  auto it = rooms_.find(name);
  if (it == rooms_.end())
    return Fail(c, RequestKind::Join, NetErrorCode::RoomDoesNotExist, "room '" + name + "' does not exist");
  RoomState& room = *it->second;
  // The room's own open flag picks the code: closed gives RoomClosed, and every other reason,
  // running out of actor numbers included, gives RoomFull.
  if (const char* why = WhyNotAdmitted(room))
    return Fail(c, RequestKind::Join, room.isOpen ? NetErrorCode::RoomFull : NetErrorCode::RoomClosed,
                "room '" + name + "' " + why);
  Enter(c, conn, room, false);
}

// Returns null when a player may enter, otherwise the end of a sentence for the error text. Held
// seats count: with a maximum of 4, three active players and one dropped player make the room
// full.
const char* RoomCore::WhyNotAdmitted(const RoomState& room) const {
  const int cap = room.maxPlayers == 0 ? settings_.maxPlayersPerRoom : room.maxPlayers;
  if (!room.isOpen) return "is closed";
  if (static_cast<int>(room.seats.size()) >= cap) return "is full";
  if (room.nextActor > kMaxActor) return "has run out of actor numbers";
  return nullptr;
}

// Seats a player under a new actor number and token. The caller has already checked that the
// connection is in no room and that the room admits it.
void RoomCore::Enter(ConnId c, Conn& conn, RoomState& room, bool created) {
  const bool was = IsListed(InfoOf(room));
  Seat seat;
  seat.player.actorNumber = room.nextActor++;
  seat.player.nickName = conn.nickName;
  seat.conn = c;
  seat.token = NewToken();
  // Sent before the seat is added, so it reaches only those already inside; the newcomer finds
  // itself in RoomJoined.
  SendToRoom(room, PlayerEntered{seat.player});
  room.seats.push_back(seat);
  conn.room = &room;
  conn.actor = seat.player.actorNumber;
  if (conn.inLobby) {
    conn.inLobby = false;
    EraseValue(lobby_, c);
  }
  // Settled before the room is sent, because RoomJoined names the master. The newcomer is left out
  // of the MasterSwitched message for that reason.
  PickMaster(room, conn.actor);
  SendRoomTo(c, room, room.seats.back(), created, false);
  ListingChanged(room, was);
}

// Gives a player its old seat back under the same actor number, so the views and objects it owns
// are still its own.
void RoomCore::On(ConnId c, Conn& conn, const RejoinRequest& m) {
  if (!ReadyForRoom(c, conn, RequestKind::Join) || !ValidRoomName(c, conn, m.name, RequestKind::Join)) return;
  auto it = rooms_.find(m.name);
  Seat* seat = it == rooms_.end() ? nullptr : SeatOf(*it->second, m.actor);
  // After the grace period the seat is gone: a rejoin is a fresh join then.
  if (!seat) return Join(c, conn, m.name);
  RoomState& room = *it->second;
  // NewToken never issues 0, so a request without a token cannot match a seat.
  if (m.token == 0 || seat->token != m.token)
    return Fail(c, RequestKind::Join, NetErrorCode::InvalidRequest,
                "the seat of actor " + std::to_string(m.actor) + " in '" + m.name + "' is not yours");
  if (seat->conn != 0) {
    // The player noticed the loss before the server did: the new connection wins.
    const ConnId old = seat->conn;
    auto o = conns_.find(old);
    if (o != conns_.end()) {
      // The old connection is taken apart here and not through Closed, which would find that it
      // still holds the seat and remove the player.
      o->second.room = nullptr;
      Send(old, Goodbye{DisconnectCause::ServerRefused, "replaced by a newer connection of the same player"});
      out_.Close(old);
      conns_.erase(o);
    }
  }
  // The seat keeps its token and its place in the list, so the same token works for another
  // rejoin.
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
  // Matters when everyone had dropped and the room had no master: the first player back takes the
  // role.
  PickMaster(room, m.actor);
  SendRoomTo(c, room, *SeatOf(room, m.actor), false, true);
}

// Sends a player all it needs to catch up, in the order it is needed: the room, the level, the
// objects, the destroyed scene views and then the calls. Calls come last because they may name
// views that the objects before them create.
void RoomCore::SendRoomTo(ConnId c, const RoomState& room, const Seat& seat, bool created, bool rejoined) {
  RoomJoined j;
  j.name = room.name;
  j.maxPlayers = room.maxPlayers;
  j.isOpen = room.isOpen;
  j.isVisible = room.isVisible;
  // Includes players whose seats are being held, marked inactive.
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
  // Removed first, so the PlayerLeft message goes only to those who stay; the leaver gets
  // RoomLeft.
  RemoveSeat(*room, conn.actor);
  Send(c, RoomLeft{});
  ListingChanged(*room, was);
  RemoveRoomIfEmpty(*room);
}

// Takes a player and what it made out of the room. The caller must have noted the listing before,
// and must call ListingChanged and RemoveRoomIfEmpty after.
void RoomCore::RemoveSeat(RoomState& room, int actor) {
  auto it = std::find_if(room.seats.begin(), room.seats.end(),
                         [&](const Seat& s) { return s.player.actorNumber == actor; });
  if (it == room.seats.end()) return;
  // A held seat has no connection to detach. A live one is marked as being in no room, so that it
  // can enter another.
  if (it->conn != 0) {
    auto c = conns_.find(it->conn);
    if (c != conns_.end()) {
      c->second.room = nullptr;
      c->second.actor = 0;
    }
  }
  room.seats.erase(it);
  // Peers get no DestroyedEvent for these objects, only the PlayerLeft that follows.
  PurgeSender(room, actor);
  SendToRoom(room, PlayerLeft{actor});
  PickMaster(room);
}

// Keeps the current master while it is active, otherwise takes the first active seat, which is the
// one that entered earliest. If actor 1 drops out of 1, 2 and 3, actor 2 takes over and stays
// master when 1 returns. With nobody active the master is 0 and no message goes out.
void RoomCore::PickMaster(RoomState& room, int quietActor) {
  if (const Seat* m = SeatOf(room, room.master); m && !m->player.isInactive) return;
  int next = 0;
  for (const Seat& s : room.seats)
    if (!s.player.isInactive) {
      next = s.player.actorNumber;
      break;
    }
  if (next == room.master) return;
  room.master = next;
  if (next != 0) SendToRoom(room, MasterSwitched{next}, quietActor);
}

// A room with held seats is not empty and stays. After this call the room may be gone, so callers
// must not use the reference again.
void RoomCore::RemoveRoomIfEmpty(RoomState& room) {
  if (!room.seats.empty()) return;
  // Copied because erasing the room destroys the string it owns.
  const std::string name = room.name;
  directory_->Remove(name);
  rooms_.erase(name);
}

// --- room state -----------------------------------------------------------------------------

void RoomCore::On(ConnId c, Conn& conn, const ChangeRoomRequest& m) {
  RoomState* room = conn.room;
  if (!room) return Refuse(c, conn, "a room change", "in no room");
  const bool master = conn.actor == room->master;
  const int count = static_cast<int>(room->seats.size());
  int current = 0;
  int value = 0;
  // Set for changes that let more players in or show the room. Those need the master, while any
  // player inside may close, hide or shrink it.
  bool opens = false;
  std::string what;
  switch (m.prop) {
    case RoomProp::MaxPlayers: {
      what = "a maximum of " + std::to_string(m.value) + " players";
      current = room->maxPlayers;
      // The current value goes back with the refusal, so the sender's copy matches the room again.
      if (m.value < 0) {
        Refuse(c, conn, what, "out of range");
        return Send(c, RoomChanged{m.prop, current});
      }
      value = ClampMax(m.value);
      // With four seats taken, a request for 2 becomes 4. A 0 is left alone, as it sets no
      // maximum.
      if (value != 0 && value < count) value = count;  // never below who is in
      // Compares 0 as the largest maximum: going from 8 to 0 opens the room up, from 0 to 8 does
      // not.
      auto room_for = [](int max) { return max == 0 ? INT_MAX : max; };
      opens = room_for(value) > room_for(current);
      break;
    }
    case RoomProp::IsOpen:
      what = m.value ? "opening the room" : "closing the room";
      current = room->isOpen;
      value = m.value != 0;
      opens = value && !current;
      break;
    case RoomProp::IsVisible:
      what = m.value ? "showing the room" : "hiding the room";
      current = room->isVisible;
      value = m.value != 0;
      opens = value && !current;
      break;
  }
  if (opens && !master) {
    Refuse(c, conn, what, "only the master may open a room up");
    return Send(c, RoomChanged{m.prop, current});  // undo the sender's own change
  }
  // Corrects the sender when the stored value differs from the one it asked for, as when a maximum
  // was raised to the number of seats.
  if (value != m.value) Send(c, RoomChanged{m.prop, value});
  // The others hear nothing when the room stays as it was.
  if (value == current) return;
  const bool was = IsListed(InfoOf(*room));
  switch (m.prop) {
    case RoomProp::MaxPlayers: room->maxPlayers = value; break;
    case RoomProp::IsOpen: room->isOpen = value != 0; break;
    case RoomProp::IsVisible: room->isVisible = value != 0; break;
  }
  SendToRoom(*room, RoomChanged{m.prop, value}, conn.actor);
  ListingChanged(*room, was);
}

void RoomCore::On(ConnId c, Conn& conn, const LoadLevelRequest& m) {
  RoomState* room = conn.room;
  if (!room) return Refuse(c, conn, "a level load", "in no room");
  if (conn.actor != room->master) return Refuse(c, conn, "loading '" + Bounded(m.level, 64) + "'", "not the master");
  if (m.level.empty() || m.level.size() > kMaxNameLength)
    return Refuse(c, conn, "a level load", "a level name of 1 to 128 bytes is needed");
  // Cleared before the new level is stored, so a later newcomer never gets objects of one level
  // together with the name of another.
  ClearLevelState(*room);
  room->level = m.level;
  SendToRoom(*room, LevelChange{m.level}, conn.actor);
}

void RoomCore::ClearLevelState(RoomState& room) {
  // Objects and calls of the old level are gone on every peer that loads the new one.
  room.objects.clear();
  room.buffer.clear();
  room.viewOwner.clear();
  room.destroyedSceneViews.clear();
  // The total covers call arguments and object data, and both lists are now empty.
  room.payloadBytes = 0;
}

// --- views ------------------------------------------------------------------------------------

int RoomCore::ViewOwner(const RoomState& room, int viewId) const {
  // Returns 0 for a view that does not exist. Ids from 1 up to kViewsPerActor - 1 belong to
  // whoever is master now, so their owner changes with the master; higher ids belong to the actor
  // that instantiated them.
  if (viewId <= 0) return 0;
  if (viewId < kViewsPerActor) return room.master;  // a scene view
  auto it = room.viewOwner.find(viewId);
  return it == room.viewOwner.end() ? 0 : it->second;
}

void RoomCore::On(ConnId c, Conn& conn, const RpcRequest& m) {
  RoomState* room = conn.room;
  const std::string what = "remote call '" + Bounded(m.method, settings_.maxMethodNameLength) + "'";
  if (!room) return Refuse(c, conn, what, "in no room");
  if (m.method.empty() || m.method.size() > settings_.maxMethodNameLength)
    return Refuse(c, conn, what, "a method name of 1 to " + std::to_string(settings_.maxMethodNameLength) +
                                     " bytes is needed");
  if (m.args.size > settings_.maxPayloadBytes) return Refuse(c, conn, what, "arguments too large");
  // A plain call may name any view that exists, whoever owns it. Only buffering asks for
  // ownership.
  const int owner = ViewOwner(*room, m.viewId);
  if (owner == 0) return Refuse(c, conn, what, "view " + std::to_string(m.viewId) + " does not exist");
  const bool buffered = m.target == CallTarget::AllBuffered || m.target == CallTarget::OthersBuffered;
  if (buffered) {
    if (owner != conn.actor)
      return Refuse(c, conn, what, "only the owner of view " + std::to_string(m.viewId) + " may buffer calls on it");
    // Only the newest call per view and method is kept: a peer that resends its state every
    // frame does not grow the buffer.
    auto old = std::find_if(room->buffer.begin(), room->buffer.end(),
                            [&](const Buffered& b) { return b.viewId == m.viewId && b.method == m.method; });
    // The replaced call's bytes are taken off and the new call goes to the end, so newcomers get
    // calls in the order they were last made. A full buffer therefore refuses only a new pair of
    // view and method.
    if (old != room->buffer.end()) {
      room->payloadBytes -= old->args.size;
      room->buffer.erase(old);
    } else if (room->buffer.size() >= settings_.maxBufferedCallsPerRoom) {
      return Refuse(c, conn, what, "the room's buffer of calls is full");
    }
    // Refusals above return before this, so a call that cannot be buffered is not relayed either.
    room->buffer.push_back(Buffered{conn.actor, m.viewId, m.method, m.args});
    room->payloadBytes += m.args.size;
  }
  const RpcEvent e{conn.actor, m.viewId, m.method, m.args};
  if (m.target == CallTarget::MasterClient) {
    // Nothing is sent when the sender is the master itself, as clients do not get their own calls
    // back. A master without a connection is skipped by Send.
    if (const Seat* m = SeatOf(*room, room->master); m && room->master != conn.actor) Send(m->conn, e);
    return;
  }
  SendToRoom(*room, e, conn.actor);
}

void RoomCore::On(ConnId c, Conn& conn, const InstantiateRequest& m) {
  RoomState* room = conn.room;
  const std::string what = "instantiating '" + Bounded(m.templateName, 64) + "'";
  if (!room) return Refuse(c, conn, what, "in no room");
  if (m.templateName.empty() || m.templateName.size() > kMaxNameLength)
    return Refuse(c, conn, what, "a template name of 1 to 128 bytes is needed");
  if (m.viewIds.empty() || m.viewIds.size() > settings_.maxViewsPerObject)
    return Refuse(c, conn, what, "1 to " + std::to_string(settings_.maxViewsPerObject) + " views are needed");
  if (m.data.size > settings_.maxPayloadBytes) return Refuse(c, conn, what, "data too large");
  if (room->objects.size() >= settings_.maxObjectsPerRoom)
    return Refuse(c, conn, what, "the room holds as many objects as it may");
  // All ids are checked before the first is registered, so a refused request leaves no views
  // behind.
  for (std::size_t i = 0; i < m.viewIds.size(); ++i) {
    const int v = m.viewIds[i];
    // Each actor has its own block of ids, and the first of the block is not used. If
    // kViewsPerActor were 1000, actor 3 could use 3001 to 3999.
    if (v / kViewsPerActor != conn.actor || v % kViewsPerActor == 0)
      return Refuse(c, conn, what, "view " + std::to_string(v) + " is outside the sender's range");
    // The search covers only the ids before this one, so it finds an id repeated within the same
    // request.
    if (room->viewOwner.count(v) || std::find(m.viewIds.begin(), m.viewIds.begin() + i, v) != m.viewIds.begin() + i)
      return Refuse(c, conn, what, "view " + std::to_string(v) + " is in use");
  }
  // The owners and the object are recorded together; DestroyRequest relies on each such view
  // having an object.
  for (int v : m.viewIds) room->viewOwner[v] = conn.actor;
  room->objects.push_back(Object{conn.actor, m.templateName, m.viewIds, m.data});
  room->payloadBytes += m.data.size;
  SendToRoom(*room, CreatedEvent{conn.actor, m.templateName, m.viewIds, m.data}, conn.actor);
}

void RoomCore::On(ConnId c, Conn& conn, const DestroyRequest& m) {
  RoomState* room = conn.room;
  if (!room) return Refuse(c, conn, "a destroy", "in no room");
  if (m.viewIds.empty() || m.viewIds.size() > settings_.maxViewsPerObject)
    return Refuse(c, conn, "a destroy", "1 to " + std::to_string(settings_.maxViewsPerObject) + " views are needed");
  const int first = m.viewIds.front();
  const std::string what = "destroying view " + std::to_string(first);
  // The first id alone decides which object is meant and whether the sender may destroy it. For a
  // scene view the owner is the master.
  const int owner = ViewOwner(*room, first);
  if (owner == 0) return Refuse(c, conn, what, "no such object");
  if (owner != conn.actor) return Refuse(c, conn, what, "it belongs to actor " + std::to_string(owner));
  if (first < kViewsPerActor) {
    // A scene object: late joiners load it with the level, so they are told it is gone.
    if (room->destroyedSceneViews.size() >= settings_.maxObjectsPerRoom)
      return Refuse(c, conn, what, "the room holds as many destroyed scene objects as it may");
    if (std::find(room->destroyedSceneViews.begin(), room->destroyedSceneViews.end(), first) ==
        room->destroyedSceneViews.end())
      room->destroyedSceneViews.push_back(first);
    // The room keeps no object for a scene view, so the client's own list is used, limited to
    // scene ids; calls on instantiated objects stay untouched.
    std::vector<int> scene;
    for (int v : m.viewIds)
      if (v > 0 && v < kViewsPerActor) scene.push_back(v);
    PurgeViews(*room, scene);
  } else {
    // The search finds an object, because an owner entry in this range is made and removed
    // together with its object.
    auto it = std::find_if(room->objects.begin(), room->objects.end(), [&](const Object& o) {
      return std::find(o.viewIds.begin(), o.viewIds.end(), first) != o.viewIds.end();
    });
    // The object's stored list is used, not the client's, so all its views go. It is copied
    // because PurgeViews erases the object that holds it.
    const std::vector<int> views = it->viewIds;
    PurgeViews(*room, views);
  }
  SendToRoom(*room, DestroyedEvent{first}, conn.actor);
}

void RoomCore::On(ConnId c, Conn& conn, const StreamRequest& m) {
  RoomState* room = conn.room;
  if (!room) return;  // a stream may trail a leave; not worth an answer
  // A view that does not exist has owner 0 and fails the same test; the reason given tells the two
  // cases apart.
  const int owner = ViewOwner(*room, m.viewId);
  if (owner != conn.actor) {
    return Refuse(c, conn, "a stream of view " + std::to_string(m.viewId),
                  owner == 0 ? "no such view" : "only its owner may write it");
  }
  if (m.state.size > settings_.maxPayloadBytes)
    return Refuse(c, conn, "a stream of view " + std::to_string(m.viewId), "state too large");
  // Relayed but not stored, so a newcomer sees this state only when the owner next sends one.
  SendToRoom(*room, StreamEvent{conn.actor, m.viewId, m.state}, conn.actor);
}

// Removes the buffered calls on these views, the objects they belong to and their owner entries,
// keeping payloadBytes in step. An object is recognised by its first view id, so callers pass its
// complete list.
void RoomCore::PurgeViews(RoomState& room, const std::vector<int>& viewIds) {
  auto named = [&](int v) { return std::find(viewIds.begin(), viewIds.end(), v) != viewIds.end(); };
  std::erase_if(room.buffer, [&](const Buffered& b) {
    if (!named(b.viewId)) return false;
    room.payloadBytes -= b.args.size;
    return true;
  });
  std::erase_if(room.objects, [&](const Object& o) {
    if (o.viewIds.empty() || !named(o.viewIds.front())) return false;
    room.payloadBytes -= o.data.size;
    return true;
  });
  for (int v : viewIds) room.viewOwner.erase(v);
}

void RoomCore::PurgeSender(RoomState& room, int actor) {
  // What a leaver sent or made goes with it, and so do the calls on its objects.
  std::vector<int> views;
  for (const Object& o : room.objects)
    if (o.owner == actor) views.insert(views.end(), o.viewIds.begin(), o.viewIds.end());
  PurgeViews(room, views);
  // Catches what is left of the leaver's calls, such as those it buffered on scene views while it
  // was master.
  std::erase_if(room.buffer, [&](const Buffered& b) {
    if (b.sender != actor) return false;
    room.payloadBytes -= b.args.size;
    return true;
  });
}

// --- sending and listing ----------------------------------------------------------------------

void RoomCore::Send(ConnId to, const ServerMessage& m) {
  // Connection 0 stands for a held seat, and messages to it are dropped.
  if (to != 0) out_.Send(std::span<const ConnId>(&to, 1), m);
}

void RoomCore::SendToRoom(const RoomState& room, const ServerMessage& m, int except) {
  // Outputs never call back into the core, so one list serves every send.
  scratch_.clear();
  for (const Seat& s : room.seats)
    if (s.conn != 0 && s.player.actorNumber != except) scratch_.push_back(s.conn);
  if (!scratch_.empty()) out_.Send(scratch_, m);
}

// The pointer leads into room.seats and is invalid once a seat is added or removed.
RoomCore::Seat* RoomCore::SeatOf(RoomState& room, int actor) {
  for (Seat& s : room.seats)
    if (s.player.actorNumber == actor) return &s;
  return nullptr;
}

RoomInfo RoomCore::InfoOf(const RoomState& room) const {
  RoomInfo i;
  i.name = room.name;
  // Held seats are counted as players here too.
  i.playerCount = static_cast<int>(room.seats.size());
  i.maxPlayers = static_cast<std::uint8_t>(room.maxPlayers);
  i.isOpen = room.isOpen;
  i.isVisible = room.isVisible;
  // Set last, because IsListed judges the fields filled in above.
  i.removedFromList = !IsListed(i);
  return i;
}

// The directory gets each update, the lobby only those about a room that was or is listed. A room
// that has just been hidden is sent once with removedFromList set; further changes while it is
// hidden stay quiet.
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

// An unknown name gives default figures. The player count includes inactive seats: 4 players with
// 1 inactive means 3 are connected.
RoomCore::RoomStats RoomCore::StatsOf(const std::string& name) const {
  RoomStats s;
  auto it = rooms_.find(name);
  if (it == rooms_.end()) return s;
  const RoomState& r = *it->second;
  s.players = r.seats.size();
  for (const Seat& seat : r.seats) s.inactive += seat.player.isInactive ? 1 : 0;
  s.bufferedCalls = r.buffer.size();
  s.objects = r.objects.size();
  s.payloadBytes = r.payloadBytes;
  s.master = r.master;
  s.level = r.level;
  return s;
}

}  // namespace pr::server
