// The room server and its client over real UDP on 127.0.0.1, on a port the system picks.
// Server and clients take turns on this thread, so every wait is a loop with a deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "NetTestComponents.h"
#include "platform/net/NetworkView.h"
#include "platform/net/enet/EnetNetwork.h"
#include "platform/net/enet/EnetRoomServer.h"
#include "platform/net/wire/Wire.h"

namespace pr {
namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

// A server and its client engines, all driven from the test's thread. heard[i] points at the
// Listener inside peers[i], which the engine owns, so it is good only while that engine lives.
// Peer index and actor number are different things: peers count from 0 in order of AddPeer, actors
// from 1 in order of joining a room.
struct UdpRoom {
  std::unique_ptr<EnetRoomServer> server;
  std::vector<std::unique_ptr<Engine>> peers;
  std::vector<Listener*> heard;
  std::vector<std::string> serverLog;

  explicit UdpRoom(int count, EnetServerSettings s = Fast()) {
    // Overrides whatever the caller passed. The real port is known only once Start has run, which
    // is why the peers are added after it: AddPeer copies server->port() into their settings.
    s.port = 0;
    server = std::make_unique<EnetRoomServer>(s);
    // The callback holds this, so a UdpRoom has to stay where it was built.
    server->SetLog([this](const std::string& l) { serverLog.push_back(l); });
    std::string error;
    // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor cannot do
    // that.
    EXPECT_TRUE(server->Start(error)) << error;
    for (int i = 0; i < count; ++i) AddPeer("2.2.4");
  }
  // Short times, so that losing a peer and then giving up its seat both fit in the 5 s of Until.
  // Eight ping intervals of 50 ms fit in one timeout of 400 ms, so a few late pings do not drop a
  // live peer.
  static EnetServerSettings Fast() {
    EnetServerSettings s;
    s.timeoutMs = 400;
    s.pingIntervalMs = 50;
    s.core.gameVersion = "2.2.4";
    s.core.gracePeriod = 0.5;
    s.core.seed = 7;
    return s;
  }
  Engine& AddPeer(const std::string& version) {
    // The argument differs for each engine: 1 for the first peer, 2 for the second and so on.
    auto e = std::make_unique<Engine>(test::TestConfig(static_cast<std::uint64_t>(peers.size() + 1)));
    ServerSettings s;
    s.address = "127.0.0.1";
    s.port = server->port();
    UseNetwork(*e, MakeOnlineNetwork(*e, s));
    // Set before the test connects, since the server compares it with its own version. It is a
    // parameter so that a test can add a peer the server turns away.
    Net(*e).SetGameVersion(version);
    Net(*e).automaticallySyncScene = true;
    // Each peer registers the same scene and template under the same names, because a peer that
    // follows a scene load or an instantiation builds its own copy.
    e->RegisterScene("Course", [](Engine& en) {
      SceneObject& clock = en.CreateObject("Clock");
      clock.AddComponent<NetworkView>();
      clock.AddComponent<StreamedClock>();
    });
    e->RegisterTemplate("Rig", [](Engine& en, Transform* parent) -> SceneObject& {
      SceneObject& o = en.CreateObject("Rig", parent);
      o.SetTag("Player");
      o.AddComponent<NetworkView>();
      o.AddComponent<Target>();
      return o;
    });
    // The Listener sits on an object that outlives scene loads. On an ordinary scene object it
    // would go when "Course" loads, and the pointer in heard would dangle.
    SceneObject& menu = e->CreateObject("menu");
    heard.push_back(&menu.AddComponent<Listener>());
    menu.DontDestroyOnLoad();
    peers.push_back(std::move(e));
    return *peers.back();
  }
  Engine& operator[](int i) { return *peers[static_cast<std::size_t>(i)]; }
  Network& net(int i) { return Net((*this)[i]); }
  // Looks through everything heard since the peer was made, for an exact match. An event that
  // happened once stays true from then on, so waiting for a second one of the same text needs a
  // count, as the rejoin test does.
  bool Heard(int i, const std::string& what) const {
    const auto& s = heard[static_cast<std::size_t>(i)]->seen;
    return std::find(s.begin(), s.end(), what) != s.end();
  }
  // Matches any part of a line, unlike Heard, which compares the whole text.
  bool ServerLogged(const std::string& part) const {
    for (const auto& l : serverLog)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Server and every peer take turns until `done` holds; false after 5 s.
  bool Until(const std::function<bool()>& done) {
    // Needs a live server; a test that has reset it must tick the peers itself. At least one round
    // runs before `done` is asked, even if it holds already, and it is asked only after a full
    // round, so it sees each peer after the same number of ticks.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      server->Service(1);
      for (auto& e : peers)
        if (e) e->Tick();
      if (done()) return true;
    }
    return false;
  }
  bool UntilHeard(int i, const std::string& what) {
    return Until([&] { return Heard(i, what); });
  }
};

// Peer 0 creates the room, peer 1 joins at once and peer 3 joins late. Peer 2 only connects.
TEST(Udp, PeersMeetListCallStreamAndFollowTheMaster) {
  UdpRoom r(4);
  for (int i = 0; i < 4; ++i) r.net(i).ConnectUsingSettings();
  ASSERT_TRUE(r.Until([&] {
    for (int i = 0; i < 4; ++i)
      if (!r.net(i).IsConnected()) return false;
    return true;
  }));

  // Peer 3 enters the lobby before the room exists, so it sees the list change from 1/4 to 2/4 as
  // the others join.
  r.net(3).JoinLobby();
  RoomOptions four;
  four.maxPlayers = 4;
  r.net(0).CreateRoom("Sala", four);
  ASSERT_TRUE(r.UntilHeard(0, "joined"));
  EXPECT_TRUE(r.Heard(0, "created"));
  EXPECT_TRUE(r.net(0).IsMasterClient());
  ASSERT_TRUE(r.UntilHeard(3, "list Sala 1/4"));

  r.net(1).JoinRandomRoom();
  ASSERT_TRUE(r.UntilHeard(1, "joined"));
  // Actor numbers follow the order of joining: the creator is 1, so the second to come in is 2.
  EXPECT_EQ(r.net(1).LocalActorNumber(), 2);
  ASSERT_TRUE(r.UntilHeard(0, "entered 2"));
  ASSERT_TRUE(r.UntilHeard(3, "list Sala 2/4"));

  // The master loads the course; the other peer follows and reads the clock's stream.
  r.net(0).LoadLevel("Course");
  ASSERT_TRUE(r.Until([&] { return r[1].sceneName() == "Course" && r[0].sceneName() == "Course"; }));
  auto clockOf = [&](int i) { return r[i].FindObjectOfType<StreamedClock>(); };
  // Set on the master's copy only. Peer 1 can show "2:30" only if the values came through the
  // stream.
  clockOf(0)->m = 2;
  clockOf(0)->s = 30;
  ASSERT_TRUE(r.Until([&] { return clockOf(1)->shown == "2:30"; }));

  // A rig with a buffered call and a plain one; a late joiner gets the rig and the buffered call only.
  SceneObject* rig = r.net(1).Instantiate("Rig", Vec3(1, 2, 3), QuatIdentity());
  ASSERT_NE(rig, nullptr);
  NetworkView& view = *rig->GetComponent<NetworkView>();
  r.net(1).Rpc(view, "Pick", RpcTarget::AllBuffered, {3});
  r.net(1).Rpc(view, "Hit", RpcTarget::Others);
  // "Hit" is sent after "Pick" on the same reliable channel, so once it has been counted the pick
  // is there too and can be checked without another wait.
  ASSERT_TRUE(r.Until([&] {
    NetworkView* copy = r.net(0).FindView(view.viewID);
    return copy && copy->gameObject().GetComponent<Target>()->hits == 1;
  }));
  Target& copy = *r.net(0).FindView(view.viewID)->gameObject().GetComponent<Target>();
  EXPECT_EQ(copy.picked, 3);
  EXPECT_EQ(copy.transform().position(), Vec3(1, 2, 3));

  r.net(3).JoinRoom("Sala");
  // The view is null until the rig has arrived, and the clock is null until the scene has loaded,
  // so both are tested before use on each round.
  ASSERT_TRUE(r.Until([&] {
    NetworkView* late = r.net(3).FindView(view.viewID);
    return late && late->gameObject().GetComponent<Target>()->picked == 3 && clockOf(3) && clockOf(3)->shown == "2:30";
  }));
  EXPECT_EQ(r.net(3).FindView(view.viewID)->gameObject().GetComponent<Target>()->hits, 0);
  EXPECT_EQ(r[3].sceneName(), "Course");

  // The master leaves: the next one takes over, and the scene's views follow it.
  r.net(0).LeaveRoom();
  // The 2 is an actor number and belongs to peer 1. Peer 3 joined third and must hear of the same
  // successor.
  ASSERT_TRUE(r.UntilHeard(1, "master 2"));
  EXPECT_TRUE(r.net(1).IsMasterClient());
  ASSERT_TRUE(r.UntilHeard(3, "master 2"));
  EXPECT_TRUE(clockOf(1)->gameObject().GetComponent<NetworkView>()->IsMine());
  EXPECT_TRUE(r.Heard(0, "left"));
}

TEST(Udp, AnotherGameVersionIsRefusedWithItsCause) {
  // Starts with no peers, as those the constructor adds have the version the server accepts.
  UdpRoom r(0);
  r.AddPeer("2.2.3");
  r.net(0).ConnectUsingSettings();
  ASSERT_TRUE(r.UntilHeard(0, "disconnected"));
  EXPECT_FALSE(r.net(0).IsConnected());
  EXPECT_TRUE(r[0].log().HasSubstring("game version '2.2.3' is not served here (this server serves '2.2.4')"));
}

TEST(Udp, NoServerAtTheAddressEndsTheConnectWithUnreachable) {
  UdpRoom r(1);
  // Read before the server goes, and already copied into the peer's settings, so the client aims
  // at a port that this test has just given up.
  const std::uint16_t port = r.server->port();
  r.server.reset();  // nobody listens there now
  auto* n = dynamic_cast<EnetNetwork*>(&r.net(0));
  ASSERT_NE(n, nullptr);
  // Must be set before connecting. At 300 ms the attempt ends long before the 10 s deadline of the
  // loop.
  n->SetTimeout(300);
  EXPECT_EQ(n->ServerAddress(), "127.0.0.1:" + std::to_string(port));
  n->ConnectUsingSettings();
  // Until would call Service on the server that was reset, so this loop ticks the client alone.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!r.Heard(0, "disconnected") && Clock::now() < deadline) r[0].Tick();
  EXPECT_TRUE(r.Heard(0, "disconnected"));
  EXPECT_TRUE(r[0].log().HasSubstring("no room server answers at 127.0.0.1:"));
}

// A bare ENet peer that speaks bytes, for what a well-behaved client never sends.
struct RawPeer {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  std::vector<server::ServerMessage> got;
  // Only starts the connection. The handshake goes on inside Poll, so nothing can be sent until
  // `connected` is set.
  explicit RawPeer(std::uint16_t port) {
    host = enet_host_create(nullptr, 1, enetx::kChannels, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    peer = enet_host_connect(host, &a, enetx::kChannels, 0);
  }
  // Destroying the host frees its peers as well, so `peer` needs no release of its own.
  ~RawPeer() { enet_host_destroy(host); }
  // ENet copies the bytes into the packet, so the caller's vector may be a temporary. A packet
  // that was accepted belongs to ENet, which frees it after delivery.
  void Send(const std::vector<std::byte>& bytes, enet_uint8 channel = enetx::kReliableChannel) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // A packet ENet refuses (no connection yet, or one gone) stays ours to free.
    if (p && enet_peer_send(peer, channel, p) != 0) enet_packet_destroy(p);
    // enet_peer_send only queues; the flush puts the packet on the wire now and not at the next
    // Poll.
    enet_host_flush(host);
  }
  bool connected = false;
  bool gone = false;
  void Poll() {
    ENetEvent e;
    // With a wait of 0 the call returns at once when nothing is pending, so the loop drains what
    // has arrived and never blocks the shared thread.
    while (enet_host_service(host, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) gone = true;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        std::string error;
        auto m = wire::DecodeServerMessage({reinterpret_cast<const std::byte*>(e.packet->data), e.packet->dataLength},
                                           error);
        // Messages that do not decode are dropped, so `got` grows only by readable ones. The
        // packet is ours after a receive event and is destroyed either way.
        if (m) got.push_back(*m);
        enet_packet_destroy(e.packet);
      }
    }
  }
  // The newest message of type T, or null if none has come. The pointer leads into `got`, so a
  // later Poll that adds a message can invalidate it: ask again after each wait.
  template <typename T>
  const T* Last() const {
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (const T* t = std::get_if<T>(&*it)) return t;
    return nullptr;
  }
};

// The raw peer creates the room and so becomes actor 1. The ordinary client joins as a witness: a
// refused call that was relayed all the same would leave a trace in its log.
TEST(Udp, MalformedAndOversizedMessagesAreRefusedAndNeverRelayed) {
  UdpRoom r(1);
  RawPeer raw(r.server->port());
  // Wraps Until so that the raw peer, which is not among r.peers, also gets a turn each round.
  auto until = [&](const std::function<bool()>& done) {
    return r.Until([&] {
      raw.Poll();
      return done();
    });
  };
  ASSERT_TRUE(until([&] { return raw.connected; }));
  raw.Send(wire::Encode(server::ClientMessage{server::Hello{server::kProtocolVersion, "2.2.4", "raw"}}));
  ASSERT_TRUE(until([&] { return raw.Last<server::Welcome>() != nullptr; }));
  raw.Send(wire::Encode(server::ClientMessage{server::CreateRoomRequest{"Sala", 4, true, true}}));
  ASSERT_TRUE(until([&] { return raw.Last<server::RoomJoined>() != nullptr; }));
  r.net(0).ConnectUsingSettings();
  ASSERT_TRUE(r.UntilHeard(0, "connected"));
  r.net(0).JoinRoom("Sala");
  ASSERT_TRUE(r.UntilHeard(0, "joined"));

  // One well-formed call is the base for the damaged ones, each spoiled in a single way, so the
  // reason given can only come from that change.
  std::vector<std::byte> call = wire::Encode(server::ClientMessage{
      server::RpcRequest{1, server::CallTarget::Others, "Hit", wire::ArgsPayload({1, 2})}});
  std::vector<std::byte> truncated(call.begin(), call.end() - 3);
  std::vector<std::byte> trailing = call;
  trailing.push_back(std::byte{0xc0});
  std::vector<std::byte> badKind = call;
  // The byte at index 2 holds the message kind; the refusal has to quote the 200 put there.
  badKind[2] = std::byte{200};
  std::vector<std::byte> oversized = call;
  oversized.resize(wire::kMaxMessageBytes + 100, std::byte{0});
  // This message is valid in itself and is refused only for the channel it is sent on. The same
  // goes for `call` in the last case.
  const std::vector<std::byte> stream = wire::Encode(server::ClientMessage{
      server::StreamRequest{1, wire::StreamPayload({{1}})}});
  const struct {
    const char* name;
    std::vector<std::byte> bytes;
    const char* reason;
    enet_uint8 channel = enetx::kReliableChannel;
  } cases[] = {
      {"truncated", truncated, "message body"},
      {"trailing bytes", trailing, "bytes after its end"},
      {"unknown kind", badKind, "unknown client message kind 200"},
      {"not ours", std::vector<std::byte>(20, std::byte{0x41}), "not a room message"},
      {"a stream on the reliable channel", stream, "on channel 0 (it belongs on channel 1)"},
      {"a call on the stream channel", call, "on channel 1 (it belongs on channel 0)", enetx::kStreamChannel},
  };
  for (const auto& c : cases) {
    // The Refused of the previous case is still in `got`, so finding one proves nothing by itself;
    // something newer than this send must have arrived.
    const std::size_t before = raw.got.size();
    raw.Send(c.bytes, c.channel);
    ASSERT_TRUE(until([&] { return raw.got.size() > before && raw.Last<server::Refused>(); })) << c.name;
    EXPECT_NE(raw.Last<server::Refused>()->reason.find(c.reason), std::string::npos)
        << c.name << ": " << raw.Last<server::Refused>()->reason;
  }
  EXPECT_TRUE(r.ServerLogged("refused a message from actor 1 in 'Sala'"));
  EXPECT_FALSE(r[0].log().HasSubstring("remote call 'Hit'")) << "nothing refused reaches the room";
  // The six cases divide into four that do not decode and two that decode but came on the wrong
  // channel, and each is counted once.
  EXPECT_EQ(r.server->counters().malformed, 4u);
  EXPECT_EQ(r.server->counters().wrongChannel, 2u);
  // Past the protocol's size ENet does not reassemble the packet at all: nothing reaches the
  // room, and the sender's reliable channel stalls (ENet's own timeout ends it).
  raw.Send(oversized);
  // Nothing is expected to arrive, so there is no event to wait for. Server and peers are kept
  // running for 300 ms to give a wrong relay time to show.
  const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  until([&] { return std::chrono::steady_clock::now() > settle; });
  EXPECT_FALSE(r[0].log().HasSubstring("remote call 'Hit'"));
  // Still 4: the oversized message was never handed to the server as a message, so it is not
  // counted either.
  EXPECT_EQ(r.server->counters().malformed, 4u);
}

// Losing a peer has two stages. After the timeout it is marked inactive and the master role moves
// on; only when the grace period has also run out does it leave and do its objects go.
TEST(Udp, AVanishedPeerIsHeldInactiveThenLeavesAndTheMasterMoves) {
  UdpRoom r(3);
  for (int i = 0; i < 3; ++i) r.net(i).ConnectUsingSettings();
  ASSERT_TRUE(r.UntilHeard(2, "connected"));
  r.net(0).CreateRoom("Sala", {});
  ASSERT_TRUE(r.UntilHeard(0, "joined"));
  r.net(1).JoinRoom("Sala");
  r.net(2).JoinRoom("Sala");
  // Also waits for the master to hear of actor 3, so that all three are known in the room before
  // the rig is made.
  ASSERT_TRUE(r.Until([&] { return r.Heard(1, "joined") && r.Heard(2, "joined") && r.Heard(0, "entered 3"); }));
  SceneObject* rig = r.net(0).Instantiate("Rig", Vec3(0), QuatIdentity());
  const int rigView = rig->GetComponent<NetworkView>()->viewID;
  // The lambda after << runs only when the assertion fails; it gathers the server's log and peer
  // 2's recent lines to show where the rig got lost.
  ASSERT_TRUE(r.Until([&] { return r.net(2).FindView(rigView) != nullptr; })) << [&] {
    std::string s;
    for (auto& l : r.serverLog) s += l + "\n";
    for (auto& l : r[2].log().Recent()) s += l.text + "\n";
    return s;
  }();

  // The master's device dies without a goodbye.
  dynamic_cast<EnetNetwork&>(r.net(0)).Abandon();
  ASSERT_TRUE(r.UntilHeard(1, "master 2")) << "the master moves when it times out";
  // No turns are taken from here to the wait for "left 1", so the grace period cannot run out
  // under these checks, however slow the machine is.
  const Player* gone = r.net(2).CurrentRoom()->GetPlayer(1);
  ASSERT_NE(gone, nullptr);
  EXPECT_TRUE(gone->isInactive) << "held for its grace period";
  EXPECT_NE(r.net(2).FindView(rigView), nullptr) << "its objects stay while its seat is held";
  ASSERT_TRUE(r.UntilHeard(2, "left 1"));
  EXPECT_TRUE(r.Until([&] { return r.net(2).FindView(rigView) == nullptr; })) << "then they go on every peer";
  EXPECT_EQ(r.net(1).CurrentRoom()->playerCount(), 2);
  EXPECT_TRUE(r.ServerLogged("actor 1 in 'Sala' dropped; seat held"));
}

TEST(Udp, APeerThatLostItsConnectionTakesItsSeatBack) {
  UdpRoom r(2);
  for (int i = 0; i < 2; ++i) r.net(i).ConnectUsingSettings();
  ASSERT_TRUE(r.UntilHeard(1, "connected"));
  r.net(0).CreateRoom("Sala", {});
  ASSERT_TRUE(r.UntilHeard(0, "joined"));
  r.net(1).JoinRoom("Sala");
  ASSERT_TRUE(r.UntilHeard(1, "joined"));
  SceneObject* rig = r.net(1).Instantiate("Rig", Vec3(0), QuatIdentity());
  NetworkView* view = rig->GetComponent<NetworkView>();
  // The rig must have reached the other peer before the break, or its survival there would prove
  // nothing.
  ASSERT_TRUE(r.Until([&] { return r.net(0).FindView(view->viewID) != nullptr; }));

  auto& n = dynamic_cast<EnetNetwork&>(r.net(1));
  n.Abandon();  // its network is gone; the server has not noticed yet
  ASSERT_TRUE(r.UntilHeard(1, "disconnected"));
  ASSERT_TRUE(n.ReconnectAndRejoin());
  // "joined" is already in the history from the first join, so Heard would be true at once. The
  // return to the room is the second one.
  auto joins = [&] {
    const auto& s = r.heard[1]->seen;
    return std::count(s.begin(), s.end(), "joined");
  };
  ASSERT_TRUE(r.Until([&] { return joins() == 2; }));
  // The same actor number and the very same view object show that the seat was resumed and not
  // left and joined anew.
  EXPECT_EQ(n.LocalActorNumber(), 2);
  EXPECT_EQ(n.FindView(view->viewID), view);
  EXPECT_TRUE(r.ServerLogged("actor 2 is back in 'Sala' (connection 2 of the player)"));
  // The old connection was let go at once; its end, whenever ENet reports it, evicts nobody.
  EXPECT_EQ(r.server->core().ConnectionCount(), 2u);
  EXPECT_FALSE(r.Heard(0, "left 2"));
  EXPECT_NE(r.net(0).FindView(view->viewID), nullptr);
  EXPECT_FALSE(r.net(0).CurrentRoom()->GetPlayer(2)->isInactive);
}

}  // namespace
}  // namespace pr

namespace pr {
namespace {

// With ENet's own timeout a silent peer was noticed only at a backed-off retransmission, well
// past the setting; a peer that sends nothing is lost within the timeout plus a second.
TEST(Udp, ASilentPeerOrServerIsLostWithinTheTimeoutPlusASecond) {
  // Given to both sides, the server through its settings and the clients through SetTimeout, so
  // that each can notice the other's silence by the same measure.
  constexpr auto kTimeout = std::chrono::milliseconds(1500);
  EnetServerSettings s = UdpRoom::Fast();
  s.timeoutMs = static_cast<std::uint32_t>(kTimeout.count());
  // Three ping intervals fit in one timeout of 1500 ms.
  s.pingIntervalMs = 500;
  // Long enough that no seat is given up during the test; only the loss of the connection is
  // measured.
  s.core.gracePeriod = 30;
  UdpRoom r(3, s);
  for (int i = 0; i < 3; ++i) {
    dynamic_cast<EnetNetwork&>(r.net(i)).SetTimeout(static_cast<std::uint32_t>(kTimeout.count()));
    r.net(i).ConnectUsingSettings();
  }
  ASSERT_TRUE(r.UntilHeard(2, "connected")) << [&] {
    std::string t;
    for (auto& l : r.serverLog) t += l + "\n";
    for (int i = 0; i < 3; ++i)
      for (auto& l : r[i].log().Recent()) t += std::to_string(i) + ": " + l.text + "\n";
    return t;
  }();
  r.net(0).CreateRoom("Sala", {});
  ASSERT_TRUE(r.UntilHeard(0, "joined"));
  r.net(1).JoinRoom("Sala");
  r.net(2).JoinRoom("Sala");
  ASSERT_TRUE(r.Until([&] { return r.Heard(1, "joined") && r.Heard(2, "joined"); }));

  // The master's device goes quiet: no goodbye, no acknowledgement, nothing.
  auto silentAt = Clock::now();
  dynamic_cast<EnetNetwork&>(r.net(0)).Abandon();
  ASSERT_TRUE(r.UntilHeard(1, "master 2"));
  const auto noticed = Clock::now() - silentAt;
  // With a timeout of 1500 ms the accepted span is 1400 to 2500 ms, measured up to the moment peer
  // 1 hears of its new master.
  EXPECT_GE(noticed, kTimeout - std::chrono::milliseconds(100)) << "not before the setting";
  EXPECT_LE(noticed, kTimeout + std::chrono::seconds(1));
  std::printf("silent master noticed after %lld ms (timeout %lld ms)\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(noticed).count()),
              static_cast<long long>(kTimeout.count()));

  // The server goes quiet: its clients notice by themselves.
  silentAt = Clock::now();
  // The server still exists and holds its port, but nobody calls Service, so it answers nothing.
  // Until would wake it, hence a loop that ticks only the two remaining clients.
  const auto deadline = silentAt + std::chrono::seconds(5);
  while (Clock::now() < deadline && !(r.Heard(1, "disconnected") && r.Heard(2, "disconnected"))) {
    r[1].Tick();
    r[2].Tick();
    // Without the server's turn nothing else in the loop pauses, so this keeps it from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(r.Heard(1, "disconnected") && r.Heard(2, "disconnected"));
  EXPECT_LE(Clock::now() - silentAt, kTimeout + std::chrono::seconds(1));
}

}  // namespace
}  // namespace pr
