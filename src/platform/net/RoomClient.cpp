/*
 * Turns the game's room requests into messages for a room server and applies what the server says
 * to the local room state. Requests leave through Transmit; incoming messages are queued by
 * Receive, and NetworkIn hands them one by one to the On overloads, which update state and then
 * deliver callbacks. One room request runs at a time, marked by joining_ until RoomJoined or a
 * failure ends it. A join may move the connection to another server, and a lost connection may
 * leave the room held for a rejoin. While a level loads, both the inbox and the outgoing view
 * streams wait.
 */
#include "platform/net/RoomClient.h"

#include "platform/core/Engine.h"

namespace pr {

using namespace server;
using wire::ArgsPayload;
using wire::CreationData;
using wire::CreationPayload;
using wire::StreamPayload;

// If the two values differed, one id could fall into different actors' ranges on the two sides, so
// the build stops instead.
static_assert(Network::kViewsPerActor == server::kViewsPerActor, "clients and the core name views alike");

// --- requests -------------------------------------------------------------------------------

RoomClient::RoomClient(Engine& engine) : Network(engine) { local().isLocal = true; }

RoomClient::~RoomClient() = default;

bool RoomClient::ReadyForRoom(const char* request) {
  // The first reason that applies is the one logged. A room held after a lost connection still
  // counts as being in a room, but there the missing connection is reported first.
  const char* why = !connected_ ? "before connecting"
                    : joining_  ? "while another room request is under way"
                    : InRoom()  ? "while in a room (leave it first)"
                                : nullptr;
  if (!why) return true;
  engine().log().Error(LogText("network: ", request, " ", why));
  return false;
}

bool RoomClient::ConnectUsingSettings() {
  if (connected_ || connecting_) {
    engine().log().Warning("network: already connected");
    return false;
  }
  if (!OpenConnection()) return false;
  connecting_ = true;
  return true;
}

void RoomClient::SendHello() {
  // The hello goes out first, followed by at most one request on the same connection: the reserved
  // join after a move, or the rejoin.
  Transmit(Hello{kProtocolVersion, gameVersion(), LocalPlayer().nickName, settings().ticket});
  if (moving_) {
    // Marks that the next failure concerns the reservation and not the game's own request, so that
    // RetryReservation can take it.
    reservedJoin_ = true;
    Transmit(JoinReservedRequest{redirect_.name, redirect_.reservation});
    return;
  }
  if (rejoin_) {
    // Used up here, so a later plain connect does not try to take back an old seat.
    rejoin_ = false;
    joining_ = true;
    Transmit(RejoinRequest{seatRoom_, seatActor_, seatToken_});
  }
}

bool RoomClient::ReconnectAndRejoin() {
  if (connected_ || connecting_) {
    engine().log().Error("network: rejoining while connected");
    return false;
  }
  // A token of 0 means no seat. The room is held only once the lost connection's Goodbye has been
  // handled, so a call before that is refused too.
  if (!heldRoom_ || seatToken_ == 0) {
    engine().log().Error("network: there is no room to go back to");
    return false;
  }
  // Set before connecting, so that SendHello finds it when the connection opens; a connect that
  // cannot start takes it back.
  rejoin_ = true;
  if (ConnectUsingSettings()) return true;
  rejoin_ = false;
  return false;
}

void RoomClient::Disconnect() {
  if (!connected_ && !connecting_) {
    if (heldRoom_) Receive(RoomLeft{});  // let the held room go
    return;
  }
  CloseConnection();
  connecting_ = false;
  // The end goes through the inbox like any server message, so connected_ and the room stay as
  // they are until NetworkIn handles it.
  Receive(Goodbye{DisconnectCause::ClientRequest, ""});
}

void RoomClient::ConnectionEnded(DisconnectCause cause, std::string reason) {
  connecting_ = false;
  // Queued behind whatever arrived before the connection ended, so those messages are still
  // handled first.
  Receive(Goodbye{cause, std::move(reason)});
}

void RoomClient::Request(ClientMessage m) {
  joining_ = true;
  retried_ = false;
  reservedJoin_ = false;
  // A copy is kept until the request is settled, since RetryReservation may have to send it again.
  request_ = m;
  Transmit(std::move(m));
}

bool RoomClient::JoinLobby() {
  if (!connected_) {
    engine().log().Error("network: joining the lobby before connecting");
    return false;
  }
  if (joining_ || InRoom()) {
    engine().log().Warning("network: the lobby is not joined while in a room or joining one");
    return false;
  }
  Transmit(JoinLobbyRequest{});
  return true;
}

bool RoomClient::JoinRandomRoom() {
  if (!ReadyForRoom("joining a random room")) return false;
  Request(JoinRandomRequest{});
  return true;
}

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (!ReadyForRoom("creating a room")) return false;
  Request(CreateRoomRequest{name, options.maxPlayers, options.isOpen, options.isVisible, options.bots});
  return true;
}

bool RoomClient::JoinRoom(const std::string& name) {
  if (!ReadyForRoom("joining a room")) return false;
  Request(JoinRoomRequest{name});
  return true;
}

bool RoomClient::JoinOrCreateRoom(const std::string& name, const RoomOptions& options) {
  if (name.empty()) {
    engine().log().Error("network: joining or creating a room needs a room name");
    return false;
  }
  if (!ReadyForRoom("joining or creating a room")) return false;
  Request(JoinOrCreateRequest{name, options.maxPlayers, options.isOpen, options.isVisible, options.bots});
  return true;
}

bool RoomClient::LeaveRoom() {
  if (!InRoom()) {
    engine().log().Error("network: leaving a room while in none");
    return false;
  }
  if (heldRoom_ && !connected_) {
    Receive(RoomLeft{});  // no server to tell; its seat runs out there
    return true;
  }
  // Only asks: the room stays current until the server's RoomLeft is handled, and OnLeftRoom
  // follows then.
  Transmit(LeaveRoomRequest{});
  return true;
}

void RoomClient::ChangeRoom(RoomField field, int value) {
  // Applied here at once; the server corrects it when it refuses or clamps the change.
  ApplyRoomChange(field, value);
  const RoomProp prop = field == RoomField::MaxPlayers ? RoomProp::MaxPlayers
                        : field == RoomField::IsOpen   ? RoomProp::IsOpen
                                                       : RoomProp::IsVisible;
  Transmit(ChangeRoomRequest{prop, value});
}

void RoomClient::LoadLevel(const std::string& sceneName) {
  engine().LoadScene(sceneName);
  // Holds back the inbox and the outgoing streams until LevelLoaded sees that the load is over.
  loadingLevel_ = sceneName;
  // IsMasterClient is false outside a room, so there, as for a peer that is not the master, the
  // level loads on this device only.
  if (IsMasterClient()) Transmit(LoadLevelRequest{sceneName});
}

void RoomClient::LoadFromRoom(const std::string& level) {
  // The level already shown is not loaded again, which would throw away its current objects.
  if (!automaticallySyncScene || level == engine().sceneName()) return;
  engine().LoadScene(level);
  loadingLevel_ = level;
}

// --- views --------------------------------------------------------------------------------------

bool RoomClient::Rpc(NetworkView& view, std::string_view method, RpcTarget target, Args args) {
  if (!InRoom()) {
    engine().log().Error(LogText("remote call '", method, "': not in a room"));
    return false;
  }
  // Looking the id up again also catches a view that was never registered, or whose id now stands
  // for another view.
  if (view.IsDestroyed() || FindView(view.viewID) != &view) {
    engine().log().Error(LogText("remote call '", method, "': the view is not known to the room"));
    return false;
  }
  bool ok = true;
  const bool here = target == RpcTarget::All || target == RpcTarget::AllBuffered ||
                    (target == RpcTarget::MasterClient && IsMasterClient());
  // Runs before the arguments are moved into the message below. The result covers this local run
  // alone; for the other targets true means only that the call was passed on.
  if (here) ok = RunRpcHere(view, method, args, LocalActorNumber());
  // A call to the master made by the master has already run above and is not sent. All and
  // AllBuffered both run here and go out for the other peers.
  if (target != RpcTarget::MasterClient || !IsMasterClient()) {
    const CallTarget t = target == RpcTarget::All              ? CallTarget::All
                         : target == RpcTarget::AllBuffered    ? CallTarget::AllBuffered
                         : target == RpcTarget::Others         ? CallTarget::Others
                         : target == RpcTarget::OthersBuffered ? CallTarget::OthersBuffered
                                                               : CallTarget::MasterClient;
    Transmit(RpcRequest{view.viewID, t, std::string(method), ArgsPayload(std::move(args))});
  }
  return ok;
}

void RoomClient::RunRemoteCall(int viewID, const std::string& method, const Args& args, int sender) {
  NetworkView* view = FindView(viewID);
  if (!view) {
    // Only a warning, since a call may arrive after its view has been destroyed here.
    engine().log().Warning(LogText("remote call '", method, "' for view ", viewID, ": no such view here"));
    return;
  }
  RunRpcHere(*view, method, args, sender);
}

SceneObject* RoomClient::Instantiate(const std::string& templateName, const Vec3& position, const Quat& rotation,
                                     int /*group*/, Args data) {
  if (!InRoom()) {
    engine().log().Error(LogText("cannot instantiate template '", templateName, "' for the room: not in a room"));
    return nullptr;
  }
  // Created here first, because the message needs the fresh view ids. The data is passed as a
  // copy, as the original is moved into the message afterwards.
  SceneObject* obj = InstantiateHere(templateName, position, rotation, LocalActorNumber(), data);
  if (!obj) return nullptr;
  InstantiateRequest k;
  k.templateName = templateName;
  // The order of ViewsOf matters: receiving peers give out these ids in the same order.
  for (NetworkView* v : ViewsOf(*obj)) k.viewIds.push_back(v->viewID);
  k.data = CreationPayload(CreationData{position, rotation, std::move(data)});
  Transmit(std::move(k));
  return obj;
}

void RoomClient::Destroy(SceneObject& obj) {
  const std::vector<NetworkView*> views = ViewsOf(obj);
  if (views.empty()) {
    engine().log().Error(LogText("network destroy of '", obj.Path(), "': it has no network view"));
    return;
  }
  if (InRoom() && !views.front()->IsMine()) {
    engine().log().Error(LogText("network destroy of '", obj.Path(), "': it belongs to actor ",
                                 views.front()->owner()));
    return;
  }
  // Ids are collected while the object still exists. Outside a room the object is destroyed here
  // and nothing is sent.
  DestroyRequest d;
  for (NetworkView* v : views) d.viewIds.push_back(v->viewID);
  engine().Destroy(obj);
  if (InRoom()) Transmit(std::move(d));
}

// --- what the server says -----------------------------------------------------------------------

void RoomClient::Receive(ServerMessage message) {
  if (inbox_.size() >= kMaxInbox) {
    // A peer that cannot keep up loses stale states first, never a reliable message.
    auto stale = std::find_if(inbox_.begin(), inbox_.end(),
                              [](const ServerMessage& m) { return std::holds_alternative<StreamEvent>(m); });
    // The oldest stream state makes room for the new message. With none queued, an unreliable
    // newcomer is dropped, and a reliable one ends the connection.
    if (stale != inbox_.end()) {
      inbox_.erase(stale);
    } else if (IsUnreliable(message)) {
      return;
    } else {
      engine().log().Error("network: too much arrived at once; disconnecting");
      // The queue is emptied and the message replaced, so the next step finds a single Goodbye and
      // treats it as a lost connection, which can keep the room for a rejoin.
      inbox_.clear();
      CloseConnection();
      message = Goodbye{DisconnectCause::ConnectionLost, "the inbox overflowed"};
    }
  }
  inbox_.push_back(std::move(message));
}

void RoomClient::NetworkIn() {
  Network::NetworkIn();
  Poll();
  // Only what was there when the step began; messages wait while a level loads, so that
  // what is created for the new level is not swept away by its load.
  std::size_t n = inbox_.size();
  // With 5 messages waiting and the second one starting a level load, the other 3 stay queued in
  // order until the load is over. The empty test is needed because a handler's callback can reach
  // Receive, which may clear the inbox.
  while (LevelLoaded() && n-- > 0 && !inbox_.empty()) {
    // Taken out before it is handled, as a callback may call Disconnect, which adds to the same
    // inbox.
    ServerMessage m = std::move(inbox_.front());
    inbox_.pop_front();
    Handle(m);
  }
}

bool RoomClient::LevelLoaded() {
  if (loadingLevel_.empty()) return true;
  // Still pending means still loading. Once the engine waits for no scene or a different one, the
  // wait ends, so a failed load cannot block messages for good.
  if (engine().pendingScene() == loadingLevel_) return false;
  loadingLevel_.clear();  // loaded, or failed and logged
  return true;
}

void RoomClient::LeftRoomHere() {
  heldRoom_ = false;
  // Without a token ReconnectAndRejoin refuses, so a room that was left cannot be rejoined by it.
  seatToken_ = 0;
  DestroyInstantiatedBy(0);
  ClearRoom();
  local().actorNumber = 0;
  // Delivered last, so handlers see the actor number already back at 0.
  DeliverCallback([](NetworkCallbacks& cb) { cb.OnLeftRoom(); });
}

// Sorts out the objects kept while the room was held, before the new state replaces the old.
void RoomClient::BackInRoom(const RoomJoined& m) {
  heldRoom_ = false;
  if (!m.rejoined) {
    // The seat had run out: a fresh join, and what this device had of the room is gone.
    DestroyInstantiatedBy(0);
    return;
  }
  // Objects of players who left meanwhile go; the snapshot brings what is new.
  std::vector<int> gone;
  // Compares the old player list with the new one: with actors 1, 2 and 3 before and 1 and 3 now,
  // only the objects of actor 2 go.
  for (const Player& p : CurrentRoom()->players())
    if (std::none_of(m.players.begin(), m.players.end(), [&](const Player& q) { return q.actorNumber == p.actorNumber; }))
      gone.push_back(p.actorNumber);
  for (int actor : gone) DestroyInstantiatedBy(actor);
}

void RoomClient::Handle(ServerMessage& msg) {
  std::visit([this](auto& m) { On(m); }, msg);
}

// --- the server's messages, one step each ------------------------------------------------------

void RoomClient::On(Welcome&) {
  connecting_ = false;
  connected_ = true;
  // A connection moved to the server of a room is the same connection to the game.
  if (moving_) {
    moving_ = false;
    return;
  }
  DeliverCallback([](NetworkCallbacks& cb) { cb.OnConnectedToMaster(); });
}

void RoomClient::On(Goodbye& m) {
  if (moving_) {
    // The room's server never answered: the join fails, then the connection is gone.
    moving_ = false;
    // Cleared so that On(RequestFailed) reports the failure at once instead of treating it as a
    // reservation to retry.
    reservedJoin_ = false;
    RequestFailed f{redirect_.request, NetErrorCode::NotReady,
                    "room '" + redirect_.name + "' lives on the server at " + redirect_.address +
                        ", which does not answer"};
    On(f);
  }
  if (!m.reason.empty()) engine().log().Error(LogText("network: disconnected: ", m.reason));
  // A lost connection keeps the room as it was, for a rejoin; any other end leaves it.
  if (InRoom() && !heldRoom_) {
    // Without a seat token there is nothing to return to, so even a lost connection leaves the
    // room. A room already held is skipped, so a failed reconnect attempt does not give it up.
    if (m.cause == DisconnectCause::ConnectionLost && seatToken_ != 0)
      heldRoom_ = true;
    else
      LeftRoomHere();
  }
  connected_ = false;
  connecting_ = false;
  inLobby_ = false;
  joining_ = false;
  // Comes after the flags are cleared, because ConnectUsingSettings and ReconnectAndRejoin refuse
  // while either connection flag is set, and a handler may call them from here.
  DeliverCallback([&](NetworkCallbacks& cb) { cb.OnDisconnected(m.cause); });
}

void RoomClient::On(LobbyJoined&) {
  inLobby_ = true;
  DeliverCallback([](NetworkCallbacks& cb) { cb.OnJoinedLobby(); });
}

void RoomClient::On(LobbyLeft&) {
  inLobby_ = false;
  DeliverCallback([](NetworkCallbacks& cb) { cb.OnLeftLobby(); });
}

void RoomClient::On(RoomListUpdate& m) {
  DeliverCallback([&](NetworkCallbacks& cb) { cb.OnRoomListUpdate(m.rooms); });
}

void RoomClient::On(RoomJoined& m) {
  // Has to run before EnterRoom, which replaces the player list that BackInRoom compares against.
  if (heldRoom_) BackInRoom(m);
  joining_ = false;
  inLobby_ = false;
  request_.reset();
  local().actorNumber = m.actor;
  seatRoom_ = m.name;
  seatActor_ = m.actor;
  seatToken_ = m.token;
  for (Player& p : m.players) {
    p.isLocal = p.actorNumber == m.actor;
    // The server's name for this player stands (a signed-in server's is the ticket's).
    if (p.isLocal && p.nickName.empty()) p.nickName = LocalPlayer().nickName;
    if (p.isLocal) local().nickName = p.nickName;
  }
  RoomOptions o;
  // The option is a single byte: 300 becomes 255 and -1 becomes 0. Without the clamp 256 would
  // wrap to 0, which means no limit.
  o.maxPlayers = static_cast<std::uint8_t>(std::clamp(m.maxPlayers, 0, 255));
  o.isOpen = m.isOpen;
  o.isVisible = m.isVisible;
  o.bots = m.bots;
  EnterRoom(m.name, o, std::move(m.players), m.master);
  if (m.created) DeliverCallback([](NetworkCallbacks& cb) { cb.OnCreatedRoom(); });
  DeliverCallback([](NetworkCallbacks& cb) { cb.OnJoinedRoom(); });
}

void RoomClient::On(RequestFailed& m) {
  if (RetryReservation(m)) return;
  // Cleared before the callbacks, so that a handler can start another room request at once.
  joining_ = false;
  request_.reset();
  if (heldRoom_ && InRoom()) LeftRoomHere();  // the seat could not be taken back
  const short code = static_cast<short>(m.code);
  switch (m.request) {
    case RequestKind::JoinRandom:
      DeliverCallback([&](NetworkCallbacks& cb) { cb.OnJoinRandomFailed(code, m.message); });
      break;
    case RequestKind::Join:
      DeliverCallback([&](NetworkCallbacks& cb) { cb.OnJoinRoomFailed(code, m.message); });
      break;
    case RequestKind::Create:
      DeliverCallback([&](NetworkCallbacks& cb) { cb.OnCreateRoomFailed(code, m.message); });
      break;
  }
}

void RoomClient::On(PlayerEntered& m) {
  if (!InRoom()) return;
  AddRoomPlayer(m.player);
  DeliverCallback([&](NetworkCallbacks& cb) { cb.OnPlayerEnteredRoom(m.player); });
}

void RoomClient::On(PlayerLeft& m) {
  if (!InRoom()) return;
  Player left;
  left.actorNumber = m.actor;
  // Copied before the removal, since the pointer leads into the room's player list. For an unknown
  // actor the callback gets a player with only the number set.
  if (const Player* p = CurrentRoom()->GetPlayer(m.actor)) left = *p;
  left.isInactive = false;
  DestroyInstantiatedBy(m.actor);
  RemoveRoomPlayer(m.actor);
  DeliverCallback([&](NetworkCallbacks& cb) { cb.OnPlayerLeftRoom(left); });
}

void RoomClient::On(PlayerActivity& m) {
  if (InRoom()) SetPlayerInactive(m.actor, m.inactive);
}

void RoomClient::On(MasterSwitched& m) {
  if (!InRoom()) return;
  SetRoomMaster(m.actor);
  Player master;
  master.actorNumber = m.actor;
  if (const Player* p = CurrentRoom()->GetPlayer(m.actor)) master = *p;
  DeliverCallback([&](NetworkCallbacks& cb) { cb.OnMasterClientSwitched(master); });
}

void RoomClient::On(RoomChanged& m) {
  if (!InRoom()) return;
  const RoomField f = m.prop == RoomProp::MaxPlayers ? RoomField::MaxPlayers
                      : m.prop == RoomProp::IsOpen   ? RoomField::IsOpen
                                                     : RoomField::IsVisible;
  ApplyRoomChange(f, m.value);
}

void RoomClient::On(LevelChange& m) {
  if (InRoom()) LoadFromRoom(m.level);
}

void RoomClient::On(RpcEvent& m) {
  if (!InRoom()) return;
  static const Args kNone;
  const Args* args = m.args.Get<Args>();
  // When the payload yields no arguments, the method is called with an empty list.
  RunRemoteCall(m.viewId, m.method, args ? *args : kNone, m.sender);
}

void RoomClient::On(CreatedEvent& m) {
  if (!InRoom() || m.viewIds.empty()) return;
  // A rejoining peer still has what it made before its connection dropped.
  if (FindView(m.viewIds.front())) return;
  static const CreationData kNone;
  const CreationData* k = m.data.Get<CreationData>();
  if (!k) k = &kNone;
  InstantiateHere(m.templateName, k->position, k->rotation, m.owner, k->data, &m.viewIds);
}

void RoomClient::On(DestroyedEvent& m) {
  if (InRoom()) DestroyViewObject(m.viewId);
}

void RoomClient::On(StreamEvent& m) {
  if (!InRoom()) return;
  // A view not made here yet (or gone already) misses this state; the next one comes.
  const auto* parts = m.state.Get<NetworkView::StreamParts>();
  if (NetworkView* v = FindView(m.viewId); v && parts) v->ReadStream(*parts);
}

void RoomClient::On(RoomLeft&) {
  // Does nothing when the room has already been left, so OnLeftRoom is not delivered twice.
  if (InRoom()) LeftRoomHere();
}

void RoomClient::On(Refused& m) { engine().log().Warning(LogText("network: the server refused ", m.reason)); }

void RoomClient::On(Redirect& m) {
  if (!joining_ || InRoom()) return;  // nothing waits for it any more
  redirect_ = m;
  if (!MoveConnection(m.address)) {
    RequestFailed f{m.request, NetErrorCode::NotReady,
                    "room '" + m.name + "' lives on the server at " + m.address + ", which cannot be reached from here"};
    return On(f);
  }
  // joining_ and request_ stay set during the move, so no other room request can start and the
  // original one can be sent again. The next SendHello sees moving_ and claims the reserved seat.
  moving_ = true;
  connected_ = false;
  connecting_ = true;
}

void RoomClient::On(RoomDirectoryListing&) {}

// Handles a failure that answers a reserved join, and returns true when it has dealt with it. The
// game asked for something else, so failures are passed on under the original request's kind, kept
// in redirect_.
bool RoomClient::RetryReservation(const RequestFailed& m) {
  if (!reservedJoin_) return false;
  // Cleared first, because On(f) below calls back into this method and must then get false to
  // reach the callbacks.
  reservedJoin_ = false;
  // A reservation that ran out (the holder answers InvalidRequest) is worth one more try of
  // the request itself; the holder may take it at once or send a fresh reservation.
  if (m.code == NetErrorCode::InvalidRequest && request_ && !retried_) {
    // Allows one retry per request: the first expired seat sends the request again, and if that
    // leads to another redirect whose seat expires too, the failure is reported.
    retried_ = true;
    engine().log().Warning(LogText("network: ", m.message, "; asking again"));
    Transmit(*request_);
    return true;
  }
  if (m.code == NetErrorCode::InvalidRequest) {
    RequestFailed f{redirect_.request, m.code,
                    "room '" + redirect_.name + "': the seat reserved on its server ran out twice (" + m.message + ")"};
    joining_ = false;
    request_.reset();
    On(f);
    return true;
  }
  RequestFailed f = m;
  f.request = redirect_.request;
  joining_ = false;
  request_.reset();
  On(f);
  return true;
}

void RoomClient::NetworkOut() {
  if (!InRoom() || sendRate <= 0 || !LevelLoaded()) return;
  // The small margin absorbs rounding: at 20 sends per second the gap is 0.05 s, and a frame
  // landing a hair before that still sends.
  if (engine().time() + 1e-6 < nextStreamAt_) return;
  // Counted from now and not from the missed due time, so a long frame is not followed by a burst
  // of sends.
  nextStreamAt_ = engine().time() + 1.0 / sendRate;
  for (const auto& [id, ref] : views()) {
    NetworkView* view = ref.Get();
    // Each peer streams only what it owns; scene views count as the master's, so they pass to the
    // new master when it switches.
    if (!view || !view->IsMine() || !view->gameObject().activeInHierarchy()) continue;
    NetworkView::StreamParts parts = view->WriteStream();
    // A view without stream components yields no parts and costs no message.
    if (!parts.empty()) Transmit(StreamRequest{id, StreamPayload(std::move(parts))});
  }
}

}  // namespace pr
