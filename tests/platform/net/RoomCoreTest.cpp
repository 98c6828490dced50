// The room core alone: connections are numbers, messages are values, time is given.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <set>

#include "platform/net/auth/Ticket.h"
#include "platform/net/server/RoomCore.h"
#include "support/TempDir.h"
#include "platform/net/wire/Wire.h"

namespace pr::server {
namespace {

// The core's output side, kept in memory: messages pile up per connection in send order, and
// closes and log lines go to plain lists. Tests act on the core and then read these records, so
// nothing here touches a socket or a real clock.
struct Recorder : CoreOutput {
  std::map<ConnId, std::vector<ServerMessage>> got;
  std::vector<ConnId> closed;
  std::vector<std::string> log;
  // Paced: what each connection was sent and has not taken yet (Take), as its backlog.
  bool paced = false;
  // Grows with each Send whether or not `paced` is set; the flag only decides if the core gets to
  // see it. Bytes sent before pacing is switched on therefore count as backlog afterwards.
  std::map<ConnId, std::size_t> pending;
  void Send(std::span<const ConnId> to, const ServerMessage& m) override {
    for (ConnId c : to) {
      got[c].push_back(m);
      pending[c] += SizeOf(m);
    }
  }
  void Close(ConnId c) override { closed.push_back(c); }
  void Log(const std::string& line) override { log.push_back(line); }
  // Unpaced, the core sees an empty backlog, as if each peer had taken its messages at once, so a
  // snapshot is not held back by it.
  std::size_t Backlog(ConnId c) override { return paced ? pending[c] : 0; }
  // The subtraction is unsigned, so the amount is clamped to what is pending: taking 1 << 20 from
  // a backlog of 500 leaves 0 and does not wrap around.
  void Take(ConnId c, std::size_t bytes) { pending[c] -= std::min(pending[c], bytes); }
  // A nominal size, not the encoded one: 32 for a message plus the payload of a call or a
  // creation. A creation with Bytes(60) counts as 92. Other messages count 32 whatever they carry.
  static std::size_t SizeOf(const ServerMessage& m) {
    std::size_t n = 32;
    if (const auto* e = std::get_if<RpcEvent>(&m)) n += e->args.size;
    if (const auto* e = std::get_if<CreatedEvent>(&m)) n += e->data.size;
    return n;
  }
};

// A core wired to a Recorder, with shortcuts to fill a room and query what was sent. `out` must
// stay declared before `core`: the core is constructed with it, and members are built in
// declaration order and destroyed in reverse.
struct Core {
  Recorder out;
  RoomCore core;
  explicit Core(CoreSettings s = Settings()) : core(std::move(s), out) {}
  static CoreSettings Settings() {
    CoreSettings s;
    s.seed = 3;
    s.gameVersion = "2.2.4";
    // Small enough for the buffer test to reach with a handful of calls; the snapshot test raises
    // it to 1024.
    s.maxBufferedCallsPerRoom = 8;
    return s;
  }
  // Opens a connection and greets with the version the settings serve, so the Welcome is the first
  // message in its record. It sends no ticket; a test that sets `checkTicket` has to write its own
  // Hello.
  ConnId Connect(const std::string& nick = "p") {
    const ConnId c = core.Opened();
    core.Receive(c, Hello{kProtocolVersion, "2.2.4", nick});
    return c;
  }
  // A room "Sala" of `n` players; returns their connections (actors 1..n).
  std::vector<ConnId> Sala(int n, int maxPlayers = 0) {
    std::vector<ConnId> cs;
    // The first connection creates the room and so becomes actor 1 and master; the others join in
    // order. Index i in the result is thus actor i + 1, which the tests rely on when they pick
    // senders.
    for (int i = 0; i < n; ++i) {
      cs.push_back(Connect("p" + std::to_string(i + 1)));
      if (i == 0)
        core.Receive(cs[0], CreateRoomRequest{"Sala", maxPlayers, true, true});
      else
        core.Receive(cs.back(), JoinRoomRequest{"Sala"});
    }
    // The tokens have to be copied out before the records are cleared, since they arrive only in
    // RoomJoined. The clearing lets a test's `at(0)` mean the first message after the setup;
    // `pending` keeps the setup's bytes.
    for (ConnId c : cs) {
      for (const RoomJoined& j : All<RoomJoined>(c)) tokens.push_back(j.token);
      out.got[c].clear();
    }
    return cs;
  }
  // Returns copies, in the order sent, so a result stays valid after Clear or further traffic. A
  // connection that was sent nothing gives an empty vector, and `at(0)` on that throws and fails
  // the test.
  template <typename T>
  std::vector<T> All(ConnId c) const {
    std::vector<T> v;
    auto it = out.got.find(c);
    if (it != out.got.end())
      for (const auto& m : it->second)
        if (const T* t = std::get_if<T>(&m)) v.push_back(*t);
    return v;
  }
  template <typename T>
  std::size_t Count(ConnId c) const { return All<T>(c).size(); }
  // Searches the whole life of the core, because Clear does not empty the log.
  bool Logged(const std::string& part) const {
    for (const auto& l : out.log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Forgets only the messages. `closed`, `log`, `pending` and `tokens` stay as they were.
  void Clear() { out.got.clear(); }
  std::vector<std::uint64_t> tokens;  // of the players of Sala, by actor
};

// A payload with a size and no content, enough to exercise size limits and backlog. The snapshot
// test also uses the size to tell one call from another.
Payload Bytes(std::size_t n) { return Payload{nullptr, n}; }

TEST(RoomCore, RefusedRequestsAreLoggedAnsweredAndNeverRelayed) {
  // Actor a's view ids start at a * kViewsPerActor, and ids below kViewsPerActor belong to the
  // scene. That is why view 5 in the cases is a scene view, writable by the master, while this one
  // is actor 2's.
  const int kRig2 = 2 * kViewsPerActor + 1;  // actor 2's object
  const struct {
    const char* name;
    int sender;  // index into the room's connections
    ClientMessage message;
    const char* reason;
  } cases[] = {
      {"a stream of another's view", 2, StreamRequest{kRig2, Bytes(10)}, "only its owner may write it"},
      {"a stream of a scene view from a non-master", 1, StreamRequest{5, Bytes(10)}, "only its owner may write it"},
      {"a stream of no view", 0, StreamRequest{9 * kViewsPerActor + 1, Bytes(10)}, "no such view"},
      {"a call on no view", 0, RpcRequest{3 * kViewsPerActor + 9, CallTarget::All, "Hit", {}}, "does not exist"},
      {"a buffered call on another's view", 0, RpcRequest{kRig2, CallTarget::AllBuffered, "Pick", {}},
       "only the owner of view"},
      {"a buffered call on a scene view from a non-master", 2, RpcRequest{5, CallTarget::OthersBuffered, "Pick", {}},
       "only the owner of view"},
      {"a call with no method", 0, RpcRequest{5, CallTarget::All, "", {}}, "a method name of 1 to 64"},
      {"a call too large", 0, RpcRequest{5, CallTarget::All, "Hit", Bytes(20000)}, "arguments too large"},
      {"destroying another's object", 0, DestroyRequest{{kRig2}}, "it belongs to actor 2"},
      {"destroying a scene object as a non-master", 1, DestroyRequest{{5}}, "it belongs to actor 1"},
      {"views outside the sender's range", 0, InstantiateRequest{"Rig", {kRig2 + 5}, {}}, "outside the sender's range"},
      {"views already in use", 1, InstantiateRequest{"Rig", {kRig2}, {}}, "is in use"},
      {"a creation without views", 1, InstantiateRequest{"Rig", {}, {}}, "1 to 64 views"},
      {"a level load from a non-master", 1, LoadLevelRequest{"Course"}, "not the master"},
      {"opening the room as a non-master", 1, ChangeRoomRequest{RoomProp::IsOpen, 1},
       "only the master may open a room up"},
      {"showing the room as a non-master", 2, ChangeRoomRequest{RoomProp::IsVisible, 1},
       "only the master may open a room up"},
      {"raising the maximum as a non-master", 1, ChangeRoomRequest{RoomProp::MaxPlayers, 6},
       "only the master may open a room up"},
      {"a negative maximum", 0, ChangeRoomRequest{RoomProp::MaxPlayers, -1}, "out of range"},
  };
  // Each case gets a new room, so a refusal cannot depend on the case before it.
  for (const auto& c : cases) {
    Core h;
    const std::vector<ConnId> cs = h.Sala(3, 4);
    h.core.Receive(cs[1], InstantiateRequest{"Rig", {kRig2}, {}});
    // The master closes and hides the room first, so that a non-master's value of 1 really is an
    // attempt to open it up. The maximum of 4 does the same for the case that asks for 6.
    h.core.Receive(cs[0], ChangeRoomRequest{RoomProp::IsOpen, 0});
    h.core.Receive(cs[0], ChangeRoomRequest{RoomProp::IsVisible, 0});
    h.Clear();
    h.core.Receive(cs[static_cast<std::size_t>(c.sender)], c.message);
    const auto refused = h.All<Refused>(cs[static_cast<std::size_t>(c.sender)]);
    ASSERT_EQ(refused.size(), 1u) << c.name;
    EXPECT_NE(refused[0].reason.find(c.reason), std::string::npos) << c.name << ": " << refused[0].reason;
    EXPECT_TRUE(h.Logged("from actor " + std::to_string(c.sender + 1) + " in 'Sala'")) << c.name;
    // The Clear above came after the setup, so any message in another member's record must stem
    // from the refused request.
    for (std::size_t i = 0; i < cs.size(); ++i) {
      if (static_cast<int>(i) == c.sender) continue;
      EXPECT_TRUE(h.out.got[cs[i]].empty()) << c.name << ": relayed to actor " << i + 1;
    }
  }
}

TEST(RoomCore, AnyMemberClosesTheRoomDownButNeverBelowWhoIsIn) {
  Core h;
  const auto cs = h.Sala(3, 8);
  const ConnId lobby = h.Connect("l");
  h.core.Receive(lobby, JoinLobbyRequest{});
  ASSERT_EQ(h.All<RoomListUpdate>(lobby).at(0).rooms.at(0).name, "Sala") << "the full list first";
  // Drops the full list, so that the next RoomListUpdate found at index 0 is the delta caused by
  // the change.
  h.Clear();

  h.core.Receive(cs[2], ChangeRoomRequest{RoomProp::MaxPlayers, 1});  // below the count of 3
  EXPECT_EQ(h.All<RoomChanged>(cs[2]).at(0).value, 3) << "the sender learns the clamped value";
  EXPECT_EQ(h.All<RoomChanged>(cs[0]).at(0).value, 3);
  EXPECT_EQ(h.All<RoomListUpdate>(lobby).at(0).rooms.at(0).maxPlayers, 3) << "a live delta";
  h.core.Receive(cs[1], ChangeRoomRequest{RoomProp::IsOpen, 0});
  EXPECT_TRUE(h.All<RoomListUpdate>(lobby).back().rooms.at(0).removedFromList) << "a closed room leaves the list";
  EXPECT_EQ(h.Count<Refused>(cs[1]) + h.Count<Refused>(cs[2]), 0u);

  // A maximum above 255 is clamped, not cut to its low byte.
  h.core.Receive(cs[0], ChangeRoomRequest{RoomProp::MaxPlayers, 300});
  // Cut to its low byte, 300 would come back as 44, and the 256 below as 0.
  EXPECT_EQ(h.All<RoomChanged>(cs[0]).back().value, 255);
  const ConnId d = h.Connect();
  h.core.Receive(d, CreateRoomRequest{"Big", 256, true, true});
  EXPECT_EQ(h.All<RoomJoined>(d).at(0).maxPlayers, 255);
}

TEST(RoomCore, AdmissionRefusesWithACause) {
  CoreSettings s = Core::Settings();
  s.maxRooms = 2;
  Core h(s);
  // Two players in a room of two: full for the join case, and the only room there is, so the
  // random join finds none either.
  const auto cs = h.Sala(2, 2);
  const ConnId x = h.Connect();
  const struct {
    ClientMessage request;
    RequestKind kind;
    NetErrorCode code;
  } cases[] = {
      {JoinRoomRequest{"Sala"}, RequestKind::Join, NetErrorCode::RoomFull},
      {JoinRoomRequest{"Nowhere"}, RequestKind::Join, NetErrorCode::RoomDoesNotExist},
      {CreateRoomRequest{"Sala", 4, true, true}, RequestKind::Create, NetErrorCode::RoomAlreadyExists},
      {CreateRoomRequest{std::string(65, 'x'), 4, true, true}, RequestKind::Create, NetErrorCode::InvalidRequest},
      {JoinRandomRequest{}, RequestKind::JoinRandom, NetErrorCode::NoRoomFound},
  };
  // One connection sends all the requests: a failed one leaves it outside any room, so it may ask
  // again.
  for (const auto& c : cases) {
    h.Clear();
    h.core.Receive(x, c.request);
    const auto f = h.All<RequestFailed>(x);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].request, c.kind);
    EXPECT_EQ(f[0].code, c.code) << f[0].message;
  }
  // Raising the maximum first frees two places. Without this the room would be both full and
  // closed, and the test could not tell which cause the core reports.
  h.core.Receive(cs[0], ChangeRoomRequest{RoomProp::MaxPlayers, 4});
  h.core.Receive(cs[1], ChangeRoomRequest{RoomProp::IsOpen, 0});
  h.Clear();
  h.core.Receive(x, JoinRoomRequest{"Sala"});
  EXPECT_EQ(h.All<RequestFailed>(x).at(0).code, NetErrorCode::RoomClosed);
  // An empty name is not an invalid one: the core makes one up. This room also brings the count to
  // the limit of 2, which is what makes the next creation fail with ServerFull.
  h.core.Receive(x, CreateRoomRequest{"", 4, true, true});
  ASSERT_EQ(h.Count<RoomJoined>(x), 1u);
  EXPECT_EQ(h.All<RoomJoined>(x)[0].name, "Room 1");
  const ConnId y = h.Connect();
  h.core.Receive(y, CreateRoomRequest{"Third", 4, true, true});
  EXPECT_EQ(h.All<RequestFailed>(y).at(0).code, NetErrorCode::ServerFull);

  // The last player out removes the room.
  h.core.Receive(x, LeaveRoomRequest{});
  EXPECT_FALSE(h.core.HasRoom("Room 1"));
}

TEST(RoomCore, BufferedCallsKeepTheNewestPerViewAndMethodAndGoWithTheirView) {
  Core h;
  const auto cs = h.Sala(2);
  const int rig = 2 * kViewsPerActor + 1;
  h.core.Receive(cs[1], InstantiateRequest{"Rig", {rig}, {}});
  // 200 sends but only two (view, method) pairs, so two entries remain; the master's scene call
  // below makes the third.
  for (int i = 0; i < 100; ++i) {
    h.core.Receive(cs[1], RpcRequest{rig, CallTarget::AllBuffered, "ChangeCaracter", wire::ArgsPayload({i})});
    h.core.Receive(cs[1], RpcRequest{rig, CallTarget::AllBuffered, "cambiarNombreRPC", {}});
  }
  h.core.Receive(cs[0], RpcRequest{3, CallTarget::AllBuffered, "Scene", {}});  // the master's scene view
  EXPECT_EQ(h.core.StatsOf("Sala").bufferedCalls, 3u) << "a call resent every frame does not grow the buffer";

  // A late joiner: snapshot, objects, then the calls in send order, the newest of each.
  const ConnId late = h.Connect();
  h.core.Receive(late, JoinRoomRequest{"Sala"});
  // A reference into the record, not a copy. It stays valid while other connections get messages,
  // since a std::map does not move its elements.
  const auto& seen = h.out.got[late];
  ASSERT_EQ(seen.size(), 6u);  // welcome, joined, creation, 3 calls
  EXPECT_TRUE(std::holds_alternative<RoomJoined>(seen[1]));
  EXPECT_TRUE(std::holds_alternative<CreatedEvent>(seen[2]));
  EXPECT_EQ(std::get<RpcEvent>(seen[3]).method, "ChangeCaracter");
  // The argument shows which of the 100 resends was kept: the last, i = 99. In that last round it
  // was sent before cambiarNombreRPC, hence its place ahead of it.
  EXPECT_EQ(std::get<RpcEvent>(seen[3]).args.Get<Args>()->at(0), Arg(99));
  EXPECT_EQ(std::get<RpcEvent>(seen[4]).method, "cambiarNombreRPC");
  EXPECT_EQ(std::get<RpcEvent>(seen[5]).sender, 1);

  // Past the cap of 8 a new one is refused.
  for (int v = 10; v < 20; ++v) h.core.Receive(cs[0], RpcRequest{v, CallTarget::AllBuffered, "Scene", {}});
  // Three calls were held, so of the ten new ones, each on its own view, five fit and five are
  // refused.
  EXPECT_EQ(h.core.StatsOf("Sala").bufferedCalls, 8u);
  EXPECT_NE(h.All<Refused>(cs[0]).back().reason.find("buffer of calls is full"), std::string::npos);

  h.core.Receive(cs[1], DestroyRequest{{rig}});
  // 8 less the two calls on the rig. The calls on scene views belong to no destroyed object and
  // stay.
  EXPECT_EQ(h.core.StatsOf("Sala").bufferedCalls, 6u) << "its view's calls went with the object";
  EXPECT_EQ(h.core.StatsOf("Sala").objects, 0u);
  h.core.Receive(cs[0], LoadLevelRequest{"Course"});
  EXPECT_EQ(h.core.StatsOf("Sala").bufferedCalls, 0u) << "a new level starts clean";
}

TEST(RoomCore, ALeaverTakesItsCallsAndObjectsAndTheMasterMoves) {
  Core h;
  const auto cs = h.Sala(3);
  const int rig1 = kViewsPerActor + 1;
  h.core.Receive(cs[0], InstantiateRequest{"Rig", {rig1}, {}});
  h.core.Receive(cs[0], RpcRequest{rig1, CallTarget::AllBuffered, "Pick", {}});
  // Actor 3 has made no object, so this view id is in its range but does not exist. If the call
  // were buffered anyway, the count after the leave would be 2 and not 1.
  h.core.Receive(cs[2], RpcRequest{3 * kViewsPerActor, CallTarget::AllBuffered, "Pick", {}});  // refused: no view
  h.core.Receive(cs[1], InstantiateRequest{"Rig", {2 * kViewsPerActor + 1}, {}});
  h.core.Receive(cs[1], RpcRequest{2 * kViewsPerActor + 1, CallTarget::AllBuffered, "Pick", {}});
  h.Clear();
  // With false the player leaves at once and its seat is not held; the next test passes true for a
  // dropped connection.
  h.core.Closed(cs[0], false);
  EXPECT_EQ(h.core.StatsOf("Sala").bufferedCalls, 1u);
  EXPECT_EQ(h.core.StatsOf("Sala").objects, 1u);
  EXPECT_EQ(h.All<PlayerLeft>(cs[1]).at(0).actor, 1);
  EXPECT_EQ(h.All<MasterSwitched>(cs[2]).at(0).actor, 2);
  // Actor numbers are never reused.
  const ConnId d = h.Connect();
  h.core.Receive(d, JoinRoomRequest{"Sala"});
  // Actor 1 has left and two players remain, yet the newcomer gets 4, the next number not handed
  // out so far.
  EXPECT_EQ(h.All<RoomJoined>(d).at(0).actor, 4);
}

TEST(RoomCore, ADroppedSeatIsHeldThenFreedAndATokenTakesItBack) {
  Core h;
  const auto cs = h.Sala(3);
  const int rig1 = kViewsPerActor + 1;
  h.core.Receive(cs[0], InstantiateRequest{"Rig", {rig1}, {}});
  h.core.Receive(cs[0], RpcRequest{rig1, CallTarget::AllBuffered, "Pick", {}});
  // Advance takes the absolute time in seconds, not a step. The drop below therefore happens at
  // 1.0 and its seat would be held until 11.0.
  h.core.Advance(1.0);
  h.Clear();

  // The master's connection drops: inactive, the master moves, its things stay.
  h.core.Closed(cs[0], true);
  EXPECT_EQ(h.All<PlayerActivity>(cs[1]).at(0).actor, 1);
  EXPECT_TRUE(h.All<PlayerActivity>(cs[1]).at(0).inactive);
  EXPECT_EQ(h.All<MasterSwitched>(cs[2]).at(0).actor, 2);
  EXPECT_EQ(h.core.StatsOf("Sala").inactive, 1u);
  EXPECT_EQ(h.core.StatsOf("Sala").bufferedCalls, 1u);

  // A wrong token is refused; the right one within the grace period gets the seat back.
  const ConnId back = h.Connect();
  // The failed attempt does not cost the connection: the same one succeeds below with the token
  // actor 1 got when it created the room.
  h.core.Receive(back, RejoinRequest{"Sala", 1, 12345});
  EXPECT_EQ(h.All<RequestFailed>(back).at(0).code, NetErrorCode::InvalidRequest);
  const std::uint64_t token = h.tokens.at(0);
  h.core.Advance(5.0);
  h.core.Receive(back, RejoinRequest{"Sala", 1, token});
  const auto j = h.All<RoomJoined>(back);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].actor, 1);
  EXPECT_TRUE(j[0].rejoined);
  EXPECT_EQ(j[0].master, 2) << "the master does not move back";
  EXPECT_EQ(h.Count<CreatedEvent>(back), 1u) << "its objects are still there";
  EXPECT_EQ(h.Count<RpcEvent>(back), 1u);
  EXPECT_FALSE(h.All<PlayerActivity>(cs[1]).back().inactive);
  EXPECT_TRUE(h.Logged("connection 2 of the player"));

  // The old connection's late close does not evict the rejoined one.
  h.core.Closed(cs[0], true);
  EXPECT_EQ(h.core.StatsOf("Sala").inactive, 0u);

  // Dropped again and not back within 10 s: it leaves, with its objects and calls.
  h.core.Closed(back, true);
  h.Clear();
  // The second drop came at 5.0, so the 10 s end at 15.0: at 14.9 the seat is still held, at 15.1
  // it is gone.
  h.core.Advance(14.9);
  EXPECT_EQ(h.Count<PlayerLeft>(cs[1]), 0u);
  h.core.Advance(15.1);
  EXPECT_EQ(h.All<PlayerLeft>(cs[1]).at(0).actor, 1);
  EXPECT_EQ(h.core.StatsOf("Sala").objects, 0u);
  EXPECT_EQ(h.core.StatsOf("Sala").bufferedCalls, 0u);
  // A rejoin after the grace period is a fresh join.
  const ConnId late = h.Connect();
  // The token is the right one, but the seat it belonged to no longer exists. The player enters as
  // actor 4, after 1 to 3.
  h.core.Receive(late, RejoinRequest{"Sala", 1, token});
  EXPECT_EQ(h.All<RoomJoined>(late).at(0).actor, 4);
  EXPECT_FALSE(h.All<RoomJoined>(late).at(0).rejoined);
}

// Draining before a stop: no new rooms, the room held plays on (joined, a dropped player's
// seat held and taken back), and drained once, when its last seat is gone.
TEST(RoomCore, ADrainingCoreMakesNoRoomsAndIsDrainedWhenItsLastRoomEnds) {
  CoreSettings s = Core::Settings();
  // The core is given a pointer to this flag, and the callback refers to `drained`, so both are
  // declared before the core and outlive it.
  std::atomic<bool> drain{false};
  int drained = 0;
  s.drainWhen = &drain;
  s.onDrained = [&] { ++drained; };
  Core h(s);
  const auto cs = h.Sala(2);
  h.core.Advance(1.0);
  drain = true;
  // The flag alone announces nothing: the core is given an Advance to act on it before the test
  // asks whether it is draining.
  h.core.Advance(1.1);
  EXPECT_TRUE(h.core.draining());
  const ConnId c = h.Connect();
  h.core.Receive(c, CreateRoomRequest{"Otra", 8, true, true});
  h.core.Receive(c, JoinOrCreateRequest{"Otra", 8, true, true});
  const auto refused = h.All<RequestFailed>(c);
  ASSERT_EQ(refused.size(), 2u);
  for (const RequestFailed& f : refused) {
    EXPECT_EQ(f.code, NetErrorCode::ServerFull);
    EXPECT_NE(f.message.find("draining"), std::string::npos) << f.message;
  }
  EXPECT_FALSE(h.core.HasRoom("Otra"));
  // The same request type that was refused for "Otra" works here, because the room exists and only
  // has to be joined.
  h.core.Receive(c, JoinOrCreateRequest{"Sala", 8, true, true});
  EXPECT_EQ(h.All<RoomJoined>(c).size(), 1u);
  // Leaves again so that only the two original seats decide when the room ends.
  h.core.Receive(c, LeaveRoomRequest{});

  // One seat is dropped and held, the other is given up, so the room now lives on a held seat
  // alone. At 2.0 the 10 s grace period is far from over.
  h.core.Closed(cs[0], true);
  h.core.Receive(cs[1], LeaveRoomRequest{});
  h.core.Advance(2.0);
  EXPECT_EQ(drained, 0) << "a held seat keeps its room";
  const ConnId back = h.Connect();
  h.core.Receive(back, RejoinRequest{"Sala", 1, h.tokens.at(0)});
  ASSERT_EQ(h.All<RoomJoined>(back).size(), 1u);
  EXPECT_TRUE(h.All<RoomJoined>(back).at(0).rejoined);
  h.core.Receive(back, LeaveRoomRequest{});
  // The room ends with the leave above, and the callback is expected after the next Advance. The
  // one at 2.2 checks that it does not fire again.
  h.core.Advance(2.1);
  EXPECT_EQ(drained, 1);
  h.core.Advance(2.2);
  EXPECT_EQ(drained, 1) << "said once";
  EXPECT_TRUE(h.Logged("drained: no room is left"));
}

TEST(RoomCore, AFloodingPeerIsThrottledThenDisconnectedAndTheRoomGoesOn) {
  CoreSettings s = Core::Settings();
  s.messagesPerSecond = 100;
  s.burst = 50;
  Core h(s);
  const auto cs = h.Sala(2);
  int delivered = 0;
  // Time stands still during the loop, so the allowance of 50 is not refilled and only shrinks.
  // The loop ends at the disconnect; 200 is just a bound that keeps a core without throttling from
  // looping on.
  for (int i = 0; i < 200 && h.out.closed.empty(); ++i) {
    h.core.Receive(cs[1], RpcRequest{5, CallTarget::Others, "Hit", {}});
    delivered = static_cast<int>(h.Count<RpcEvent>(cs[0]));
  }
  EXPECT_LE(delivered, 51) << "past the burst nothing more gets through";
  EXPECT_EQ(h.Count<Refused>(cs[1]), 1u) << "told once that it is throttled";
  ASSERT_EQ(h.out.closed, std::vector<ConnId>{cs[1]});
  EXPECT_NE(h.All<Goodbye>(cs[1]).at(0).reason.find("sending too fast"), std::string::npos);
  EXPECT_EQ(h.All<PlayerLeft>(cs[0]).at(0).actor, 2);
  EXPECT_TRUE(h.core.HasRoom("Sala"));

  // Time refills the bucket of a peer that paces itself.
  h.core.Advance(1.0);
  for (int i = 0; i < 40; ++i) h.core.Receive(cs[0], RpcRequest{5, CallTarget::All, "Hit", {}});
  EXPECT_EQ(h.Count<Refused>(cs[0]), 0u);
}

TEST(RoomCore, AClientMustGreetFirstWithTheServedVersion) {
  Core h;
  const ConnId a = h.core.Opened();
  // Any request before Hello ends the connection, even one that would be valid after it.
  h.core.Receive(a, JoinLobbyRequest{});
  EXPECT_EQ(h.out.closed, std::vector<ConnId>{a});
  EXPECT_EQ(h.All<Goodbye>(a).at(0).cause, DisconnectCause::ServerRefused);
  const ConnId b = h.core.Opened();
  h.core.Receive(b, Hello{kProtocolVersion + 1, "2.2.4", "x"});
  // The text names version 2 because the Hello carries kProtocolVersion + 1. Raising the constant
  // means changing this text too.
  EXPECT_NE(h.All<Goodbye>(b).at(0).reason.find("protocol version 2 is not spoken here"), std::string::npos);
  const ConnId c = h.core.Opened();
  h.core.Rejected(c, "not a room message");
  EXPECT_NE(h.All<Goodbye>(c).at(0).reason.find("not a client of this server"), std::string::npos);
  // The test did not report any of the three as Closed, so the core has to forget a connection
  // itself when it turns it away.
  EXPECT_EQ(h.core.ConnectionCount(), 0u);
}


TEST(RoomCore, ASignedInServerAdmitsOnlyAValidTicketAndNamesThePlayerByIt) {
  const auto dir = test::FreshTestDir("pr_ticket");
  std::string error;
  // Two key pairs: the server checks against the public key of "ours", so a ticket signed with
  // "theirs" is well formed but has the wrong signature.
  ASSERT_TRUE(auth::MakeKeyFiles((dir / "ours").string(), error)) << error;
  ASSERT_TRUE(auth::MakeKeyFiles((dir / "theirs").string(), error)) << error;
  auth::SecretKey ours, theirs;
  auth::PublicKey key;
  ASSERT_TRUE(auth::LoadSecretKey((dir / "ours/ticket.key").string(), ours, error)) << error;
  ASSERT_TRUE(auth::LoadSecretKey((dir / "theirs/ticket.key").string(), theirs, error)) << error;
  ASSERT_TRUE(auth::LoadPublicKey((dir / "ours/ticket.pub").string(), key, error)) << error;
  // A fixed time, used both to issue and to verify, so the expiry cases do not depend on the clock
  // of the machine: now - 1 is expired, now + 3600 is not.
  const std::int64_t now = 1'800'000'000;
  CoreSettings s = Core::Settings();
  // The hook the core calls with the ticket from Hello. Returning nullopt refuses the player, and
  // `why` ends up in the Goodbye after "ticket refused: ". It refers to `key` by reference, so the
  // key has to outlive each core built from these settings.
  s.checkTicket = [&](const std::string& t, std::string& why) -> std::optional<SignedIdentity> {
    auto who = auth::VerifyTicket(key, t, now, why);
    if (!who) return std::nullopt;
    return SignedIdentity{who->player, who->name};
  };
  const std::string valid = auth::IssueTicket(ours, {"p-17", "Ana", now + 3600});
  std::string forged = valid;
  // Changes one character in the middle: an 'A' becomes 'B', anything else becomes 'A', so the
  // result is sure to differ from the valid ticket. The expected reason is kept short, as it does
  // not say which check notices the change.
  forged[forged.size() / 2] = forged[forged.size() / 2] == 'A' ? 'B' : 'A';
  const struct {
    const char* name;
    std::string ticket;
    const char* reason;  // nullptr: welcomed
  } cases[] = {
      {"valid", valid, nullptr},
      {"expired", auth::IssueTicket(ours, {"p-17", "Ana", now - 1}), "ticket refused: the ticket has expired"},
      {"forged", forged, "ticket refused: the ticket"},
      {"signed by another key", auth::IssueTicket(theirs, {"p-17", "Ana", now + 3600}),
       "ticket refused: the ticket's signature does not match this server's key"},
      {"missing", "", "this server admits only players with a ticket"},
      {"not a ticket", "hello", "ticket refused: the ticket is not one of ours"},
  };
  for (const auto& c : cases) {
    Core k(s);
    const ConnId conn = k.core.Opened();
    k.core.Receive(conn, Hello{kProtocolVersion, "2.2.4", "Mallory", c.ticket});
    // A null reason marks the one case that must be welcomed. It goes on to create a room, because
    // the name the server settled on shows in the player list of RoomJoined.
    if (!c.reason) {
      ASSERT_EQ(k.Count<Welcome>(conn), 1u) << c.name;
      k.core.Receive(conn, CreateRoomRequest{"Sala", 4, true, true});
      const auto joined = k.All<RoomJoined>(conn);
      ASSERT_EQ(joined.size(), 1u);
      EXPECT_EQ(joined[0].players.at(0).nickName, "Ana") << "the ticket's name, not the one the client gave";
      continue;
    }
    EXPECT_EQ(k.Count<Welcome>(conn), 0u) << c.name;
    const auto bye = k.All<Goodbye>(conn);
    ASSERT_EQ(bye.size(), 1u) << c.name;
    EXPECT_NE(bye[0].reason.find(c.reason), std::string::npos) << c.name << ": " << bye[0].reason;
    EXPECT_EQ(k.out.closed, std::vector<ConnId>{conn}) << c.name;
    // A ticket must not end up in the log, even when it is refused. The missing one needs a
    // replacement to search for, since an empty string is found in any line.
    for (const std::string& line : k.out.log) EXPECT_EQ(line.find(c.ticket.empty() ? "\x01" : c.ticket), std::string::npos);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pr::server

namespace pr::server {
namespace {

// What one peer makes of the messages it gets, as a client would: the live objects, the
// scene views destroyed, the newest buffered call per (view, method). Calls named "B..."
// are buffered, "U..." not; a call's payload size is its tag. It fails on what a client
// could not apply: a second creation, a destroy or a call on an object it does not have.
struct Replica {
  // Keyed by the first view id only. The second view is led back to it by rounding down to a
  // multiple of 100, which works because the test places objects 100 ids apart.
  std::map<int, int> objects;  // first view id -> owner
  // Scene views exist without a creation message, so the ones that are gone are recorded instead
  // of the ones that are there.
  std::set<int> sceneGone;
  std::map<std::pair<int, std::string>, std::size_t> calls;
  std::vector<std::string> faults;
  // A copy of `calls` at the moment each unbuffered call arrived. Comparing two replicas by tag
  // shows whether both met that call in the same state.
  std::map<std::size_t, std::map<std::pair<int, std::string>, std::size_t>> atUnbuffered;  // tag -> calls then
  bool Known(int view) const {
    // For an object whose first id ends in 300, the view ending in 301 gives 301 / 100 * 100 = 300
    // and finds it.
    return view < kViewsPerActor ? !sceneGone.count(view) : objects.count(view / 100 * 100) != 0;
  }
  // Messages of other types, such as Welcome or PlayerLeft, change nothing here and are skipped.
  void Apply(const ServerMessage& m) {
    if (const auto* e = std::get_if<CreatedEvent>(&m)) {
      if (!objects.emplace(e->viewIds.front(), e->owner).second) faults.push_back("made twice");
    } else if (const auto* e = std::get_if<DestroyedEvent>(&m)) {
      Gone(e->viewId);
    } else if (const auto* e = std::get_if<RpcEvent>(&m)) {
      Call(e->viewId, e->method, e->args.size);
    } else if (std::holds_alternative<LevelChange>(m)) {
      // A new level also brings the scene views back, so `sceneGone` is emptied along with the
      // rest. `faults` and `atUnbuffered` are results of the whole run and stay.
      objects.clear();
      sceneGone.clear();
      calls.clear();
    }
  }
  void Gone(int view) {
    if (view < kViewsPerActor) {
      if (!sceneGone.insert(view).second) return faults.push_back("scene view destroyed twice: " + std::to_string(view));
    } else if (!objects.erase(view)) {
      // Only the first view id is a key, so a destroy that named an object's second view would be
      // recorded as a fault as well.
      return faults.push_back("destroy of an object it does not have: " + std::to_string(view));
    }
    // The calls go with their view. For an object that means both of its views: destroying 300
    // drops the calls on 300 and 301.
    std::erase_if(calls, [&](const auto& kv) {
      return view < kViewsPerActor ? kv.first.first == view : kv.first.first / 100 * 100 == view;
    });
  }
  void Call(int view, const std::string& method, std::size_t tag) {
    if (!Known(view)) return faults.push_back(method + " on a view it does not have: " + std::to_string(view));
    if (method[0] == 'B')
      calls[{view, method}] = tag;
    else
      atUnbuffered[tag] = calls;
  }
};

TEST(RoomCoreSnapshot, ALateJoinerGetsTheCacheAtItsPaceAndLiveTrafficStaysInAnOrderItCanApply) {
  // Actors 1 (the master) and 3 make, destroy and call, before and while actor 4 takes its
  // snapshot, and actor 4 does too; actor 2 was there from the start and sees all of it
  // live. Actor 4 must end with what actor 2 has, never be sent a call or destroy before
  // the object's creation, and meet each unbuffered call with the same buffered calls in
  // place as actor 2 did.
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    CoreSettings settings = Core::Settings();
    // High enough to stay out of the way. Actor 4 notes its own buffered calls without waiting for
    // an answer, so a call refused for a full buffer would make the two replicas differ.
    settings.maxBufferedCallsPerRoom = 1024;
    settings.snapshotWindowBytes = 2000;
    Core h(settings);
    // From here the core sees real backlogs. Only the joiner's is ever taken down; those of the
    // first three just grow.
    h.out.paced = true;
    const auto cs = h.Sala(3);
    std::mt19937 rnd(seed);
    // Gives 0 to n - 1, and n must not be 0, so callers check for an empty list first. The
    // engine's sequence is fixed by the standard and the plain remainder adds no library-specific
    // step, so a failing seed can be replayed anywhere.
    auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<std::uint32_t>(n)); };
    std::map<int, std::vector<int>> own;  // actor -> first view ids of its live objects
    // Not reset by a new level, unlike `own`, so a view id is not used twice in a run. The ids
    // have to stay within the actor's range, which limits how many rounds the test can have.
    std::map<int, int> made;              // actor -> objects made so far
    // Goes up with each use and doubles as payload size, so each call can be recognised by its
    // size, and a larger tag means a later call.
    std::size_t tag = 100;
    ConnId joiner = 0;
    Replica late;  // actor 4's side: what it gets, and what it does itself
    std::size_t applied = 0;
    // Applies what the joiner was sent since the last time; `applied` marks the place, so its
    // record must not be cleared during a run.
    auto arrive = [&] {
      if (joiner == 0) return;
      const auto& got = h.out.got[joiner];
      for (; applied < got.size(); ++applied) late.Apply(got[applied]);
    };
    auto act = [&](int actor) {
      const ConnId c = actor == 4 ? joiner : cs[static_cast<std::size_t>(actor - 1)];
      std::vector<int>& mine = own[actor];
      // Cases 5 and 6 need the master's rights, so only actor 1 can draw them.
      switch (pick(actor == 1 ? 7 : 5)) {
        case 0: {  // an object
          const int first = actor * kViewsPerActor + 100 * ++made[actor];
          h.core.Receive(c, InstantiateRequest{"Box", {first, first + 1}, Bytes(40 + tag++ % 50)});
          mine.push_back(first);
          // Actor 4 applies its own creation directly. Were the core to send it back as well, the
          // replica would report "made twice".
          if (actor == 4) late.objects.emplace(first, 4);
          break;
        }
        case 1:  // one of its objects goes
          if (!mine.empty()) {
            const auto at = mine.begin() + pick(static_cast<int>(mine.size()));
            h.core.Receive(c, DestroyRequest{{*at}});
            if (actor == 4) late.Gone(*at);
            mine.erase(at);
          }
          break;
        case 2:
        case 3: {  // a buffered call on one of its objects or a scene view, often a resend
          int view = 0;
          // The master picks a scene view when it has no object, and otherwise half of the time.
          // Another actor without objects keeps view 0, which means no call.
          if (actor == 1 && (mine.empty() || pick(2)))
            view = 1 + pick(20);
          else if (!mine.empty())
            view = mine[static_cast<std::size_t>(pick(static_cast<int>(mine.size())))] + pick(2);
          if (view == 0) break;
          // Three names only, so that the same (view, method) pair comes up again and replaces an
          // older call.
          const std::string method = "B" + std::to_string(pick(3));
          h.core.Receive(c, RpcRequest{view, CallTarget::OthersBuffered, method, Bytes(tag)});
          if (actor == 4) late.calls[{view, method}] = tag;
          ++tag;
          break;
        }
        case 4:  // now and then an unbuffered call
          // Actor 4 is left out because Others does not include the sender: its own call would be
          // in actor 2's replica but not in its own, and the counts at the end would not match.
          if (!mine.empty() && actor != 4 && pick(3) == 0)
            h.core.Receive(c, RpcRequest{mine.front(), CallTarget::Others, "U", Bytes(tag++)});
          break;
        case 5:  // the master destroys a scene object
          // May hit a view that is already gone. The core has to refuse that, or both replicas
          // would note a second destroy.
          h.core.Receive(c, DestroyRequest{{1 + pick(20)}});
          break;
        case 6:  // rarely, a new level
          if (joiner != 0 && pick(30) == 0) {
            h.core.Receive(c, LoadLevelRequest{"Course" + std::to_string(tag++)});
            // Ends the life of the vector `mine` refers to, so nothing after this in the same call
            // may use `mine`.
            own.clear();
          }
          break;
      }
      arrive();
    };
    // 60 objects at 32 + 60 bytes make 5520, well over the window of 2000, so the cache starts out
    // too large to go in one piece.
    for (int actor : {1, 3})
      for (int i = 0; i < 30; ++i) {
        const int first = actor * kViewsPerActor + 100 * ++made[actor];
        h.core.Receive(cs[static_cast<std::size_t>(actor - 1)], InstantiateRequest{"Box", {first, first + 1}, Bytes(60)});
        own[actor].push_back(first);
      }
    for (int i = 0; i < 300; ++i) act(pick(2) ? 1 : 3);
    joiner = h.Connect("late");
    h.core.Receive(joiner, JoinRoomRequest{"Sala"});
    arrive();
    ASSERT_EQ(h.All<RoomJoined>(joiner).at(0).actor, 4) << seed;
    // Tags only go up, so a tag of at least this value marks a call made after the join.
    const std::size_t joinedAt = tag;  // the unbuffered calls from here on reach actor 4
    EXPECT_LT(h.out.pending[joiner], settings.snapshotWindowBytes + 4096) << "the snapshot goes in pieces";
    const int who[] = {1, 3, 4};
    for (int i = 0; i < 400; ++i) {
      act(who[pick(3)]);
      if (pick(4) == 0) {  // actor 4 takes some of what waits for it
        // Takes 0 to 599 bytes, less than the window, so the snapshot advances in small steps
        // while the others keep changing the room. Pump then lets the core send more into the
        // space.
        h.out.Take(joiner, static_cast<std::size_t>(pick(600)));
        h.core.Pump();
        arrive();
      }
    }
    // Empties the backlog and lets the core refill it, over and over, until nothing of the
    // snapshot is left to send.
    for (int i = 0; i < 100; ++i) {
      h.out.Take(joiner, 1 << 20);
      h.core.Pump();
    }
    arrive();

    Replica all;  // actor 2's side
    // Actor 2's messages can be applied in one go at the end, since a replica depends only on
    // their order. Its record starts after the setup in Sala, before the first object was made.
    for (const ServerMessage& m : h.out.got[cs[1]]) all.Apply(m);
    EXPECT_EQ(late.faults, std::vector<std::string>{}) << "seed " << seed;
    EXPECT_EQ(late.objects, all.objects) << "seed " << seed;
    EXPECT_EQ(late.sceneGone, all.sceneGone) << "seed " << seed;
    EXPECT_EQ(late.calls, all.calls) << "seed " << seed;
    // Actor 2 also saw the unbuffered calls from before the join; those are not part of a
    // snapshot, so they are left out of the count.
    EXPECT_EQ(late.atUnbuffered.size(), std::count_if(all.atUnbuffered.begin(), all.atUnbuffered.end(),
                                                      [&](const auto& kv) { return kv.first >= joinedAt; }))
        << "seed " << seed << ": no call lost";
    for (const auto& [t, calls] : late.atUnbuffered)
      EXPECT_EQ(calls, all.atUnbuffered[t]) << "seed " << seed << ": unbuffered call " << t;
  }
}

}  // namespace
}  // namespace pr::server
