/*
 * Runs several engines in one process against a shared LoopbackHub and checks what each device
 * sees of rooms, remote calls, level loads, departures and reconnects. Room4 builds the devices
 * and gives each a Listener that writes callbacks down as text. A test issues requests on one
 * peer, calls Run so that the devices tick and the answers arrive, then compares the recorded text
 * and the state on the other peers. Peer indexes start at 0 while actor numbers start at 1 in
 * order of joining, so peer 0 is usually actor 1.
 */
#include <gtest/gtest.h>

#include "NetTestComponents.h"
#include "platform/net/LoopbackNetwork.h"
#include "platform/net/NetworkView.h"

namespace pr {
namespace {

using namespace nettest;

// Several devices on one in-process room server, each with a callback recorder.
struct Room4 {
  // Declared before peers and therefore destroyed after them, so the hub still exists while the
  // engines shut down.
  std::shared_ptr<LoopbackHub> hub = std::make_shared<LoopbackHub>();
  // Held by pointer so that an engine keeps its address when the vector grows or shrinks.
  std::vector<std::unique_ptr<Engine>> peers;
  // Not owned: entry i lives in the engine peers[i], so the two vectors must be changed together.
  std::vector<Listener*> heard;

  explicit Room4(int count) {
    for (int i = 0; i < count; ++i) {
      auto e = std::make_unique<Engine>(test::TestConfig(static_cast<std::uint64_t>(i + 1)));
      // The service is replaced first, since the next line sets its flag on whatever service Net
      // returns.
      UseNetwork(*e, std::make_unique<LoopbackNetwork>(*e, hub));
      Net(*e).automaticallySyncScene = true;
      RegisterContent(*e);
      SceneObject& menu = e->CreateObject("menu");
      heard.push_back(&menu.AddComponent<Listener>());
      // The listener has to outlive level loads, both to go on recording and to keep the pointer
      // in heard valid.
      menu.DontDestroyOnLoad();
      peers.push_back(std::move(e));
    }
  }
  // Each device registers the same names, because LoadLevel and Instantiate refer to content by
  // name and each device builds its own copy.
  static void RegisterContent(Engine& e) {
    e.RegisterScene("Course", [](Engine& en) {
      SceneObject& clock = en.CreateObject("Clock");
      clock.AddComponent<NetworkView>();
      clock.AddComponent<StreamedClock>();
    });
    e.RegisterTemplate("Rig", [](Engine& en, Transform* parent) -> SceneObject& {
      SceneObject& o = en.CreateObject("Rig", parent);
      o.SetTag("Player");
      o.AddComponent<NetworkView>();
      o.AddComponent<Target>();
      return o;
    });
  }
  Engine& operator[](int i) { return *peers[static_cast<std::size_t>(i)]; }
  Network& net(int i) { return Net((*this)[i]); }
  // Every device runs `frames` frames, in turn.
  void Run(int frames = 1) {
    // Within a round, peer 0 finishes its frame before peer 1 starts.
    for (int f = 0; f < frames; ++f)
      for (auto& e : peers) e->Tick();
  }
  // Searches everything heard since the start, as nothing is cleared. A negative check therefore
  // covers the whole test so far, and a positive one may match an older entry.
  bool Heard(int i, const std::string& what) const {
    const auto& s = heard[static_cast<std::size_t>(i)]->seen;
    return std::find(s.begin(), s.end(), what) != s.end();
  }
  void ConnectAll() {
    for (int i = 0; i < static_cast<int>(peers.size()); ++i) net(i).ConnectUsingSettings();
    Run();
  }
  // Everyone connects; peer 0 creates "Sala" and peers 1 .. joiners join it.
  void MeetInSala(int joiners) {
    ConnectAll();
    net(0).CreateRoom("Sala", {});
    Run();
    // Joining in index order gives peer 1 actor number 2, peer 2 number 3, and so on. The Run
    // before it lets the room be created first.
    for (int i = 1; i <= joiners; ++i) net(i).JoinRoom("Sala");
    Run();
  }
};

// Three devices fill a room while the fourth stays in the lobby, follows the room list and then
// collects the refusals.
TEST(LoopbackNetwork, MatchmakingAnswersArriveAsCallbacks) {
  Room4 r(4);
  r.ConnectAll();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(r.Heard(i, "connected"));

  // The request itself is accepted; that no room exists is reported later through the callback.
  EXPECT_TRUE(r.net(0).JoinRandomRoom());
  r.Run();
  EXPECT_TRUE(r.Heard(0, "random failed 1")) << "no room yet";
  EXPECT_FALSE(r.net(0).InRoom());

  r.net(3).JoinLobby();
  RoomOptions three;
  // A limit of 3 makes the room exactly full once peers 1 and 2 are in, which the refusals below
  // rely on.
  three.maxPlayers = 3;
  r.net(0).CreateRoom("Sala", three);
  EXPECT_FALSE(r.net(0).InRoom()) << "in once the answer arrives";
  r.Run();
  EXPECT_TRUE(r.Heard(0, "created"));
  EXPECT_TRUE(r.Heard(0, "joined"));
  EXPECT_TRUE(r.net(0).IsMasterClient());
  EXPECT_EQ(r.net(0).LocalActorNumber(), 1);
  EXPECT_TRUE(r.Heard(3, "lobby"));
  EXPECT_TRUE(r.Heard(3, "list Sala 1/3"));

  r.net(1).JoinRandomRoom();
  r.net(2).JoinRoom("Sala");
  r.Run();
  EXPECT_EQ(r.net(1).LocalActorNumber(), 2);
  EXPECT_EQ(r.net(2).LocalActorNumber(), 3);
  EXPECT_FALSE(r.net(1).IsMasterClient());
  EXPECT_TRUE(r.Heard(0, "entered 2"));
  EXPECT_TRUE(r.Heard(0, "entered 3"));
  EXPECT_TRUE(r.Heard(1, "entered 3"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.net(i).CurrentRoom()->playerCount(), 3) << i;
  EXPECT_TRUE(r.Heard(3, "list Sala 3/3"));

  // Each request returns true because it could be sent; the refusal comes as a callback. Here 2
  // answers a full room, 4 an unknown name, 5 a name already in use and 1 a random join that finds
  // no room with space.
  const struct {
    std::function<bool(Network&)> request;
    const char* heard;
  } refused[] = {
      {[](Network& n) { return n.JoinRoom("Sala"); }, "join failed 2"},
      {[](Network& n) { return n.JoinRoom("Nowhere"); }, "join failed 4"},
      {[](Network& n) { return n.CreateRoom("Sala", {}); }, "create failed 5"},
      {[](Network& n) { return n.JoinRandomRoom(); }, "random failed 1"},
  };
  for (const auto& c : refused) {
    EXPECT_TRUE(c.request(r.net(3)));
    r.Run();
    EXPECT_TRUE(r.Heard(3, c.heard)) << c.heard;
    EXPECT_FALSE(r.net(3).InRoom());
  }

  // What the clock does when the lobby runs out: no room to join by name any more.
  Room& sala = *r.net(0).CurrentRoom();
  // Raising the limit to 8 leaves space for a fourth player, so the refusal below has to come from
  // the closed room (3) and not from a full one (2).
  sala.SetMaxPlayers(8);
  sala.SetIsOpen(false);
  sala.SetIsVisible(false);
  r.Run();
  EXPECT_EQ(r.net(1).CurrentRoom()->maxPlayers(), 8);
  EXPECT_FALSE(r.net(2).CurrentRoom()->isOpen());
  EXPECT_TRUE(r.Heard(3, "list Sala 3/8 removed"));
  r.net(3).JoinRoom("Sala");
  r.Run();
  EXPECT_TRUE(r.Heard(3, "join failed 3"));

  // Unlike the refusals above, this one is decided on the device: the call returns false and logs
  // an error.
  EXPECT_FALSE(r.net(0).CreateRoom("Other", {})) << "already in a room";
  EXPECT_TRUE(r[0].log().Has("network: creating a room while in a room (leave it first)"));
}

TEST(LoopbackNetwork, RemoteCallsReachEveryPeerAndBufferedOnesLateJoiners) {
  Room4 r(3);
  r.MeetInSala(1);

  // The creator has its object at once, while the other peer gets a copy when it next runs.
  SceneObject* mine = r.net(1).Instantiate("Rig", Vec3(1, 2, 3), QuatIdentity());
  ASSERT_NE(mine, nullptr);
  NetworkView& view = *mine->GetComponent<NetworkView>();
  EXPECT_TRUE(view.IsMine());
  r.Run();
  NetworkView* copy = r.net(0).FindView(view.viewID);
  ASSERT_NE(copy, nullptr) << "the creation reached the other peer under the same id";
  EXPECT_FALSE(copy->IsMine());
  EXPECT_EQ(copy->owner(), 2);
  EXPECT_EQ(copy->transform().position(), Vec3(1, 2, 3));

  EXPECT_TRUE(r.net(1).Rpc(view, "Pick", RpcTarget::AllBuffered, {3}));
  EXPECT_EQ(mine->GetComponent<Target>()->picked, 3) << "the sender runs it at once";
  EXPECT_EQ(copy->gameObject().GetComponent<Target>()->picked, -1);
  // All runs on the sender and on the copy, Others on the copy alone: 1 hit for the sender, 2 for
  // the copy.
  r.net(1).Rpc(view, "Hit", RpcTarget::All);
  r.net(1).Rpc(view, "Hit", RpcTarget::Others);
  r.Run();
  EXPECT_EQ(copy->gameObject().GetComponent<Target>()->picked, 3);
  EXPECT_EQ(copy->gameObject().GetComponent<Target>()->hits, 2);
  EXPECT_EQ(mine->GetComponent<Target>()->hits, 1);

  // A late joiner sees the rig and gets the buffered call only.
  r.net(2).JoinRoom("Sala");
  r.Run();
  NetworkView* late = r.net(2).FindView(view.viewID);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->gameObject().GetComponent<Target>()->picked, 3);
  EXPECT_EQ(late->gameObject().GetComponent<Target>()->hits, 0);

  // A call whose method the copy lacks is an error on the receiver, not a crash.
  r.net(1).Rpc(view, "Missing", RpcTarget::Others);
  r.Run();
  EXPECT_TRUE(r[0].log().HasSubstring("no component has a method 'Missing'"));

  // The networked destroy removes every copy.
  r.net(0).Destroy(copy->gameObject());
  EXPECT_TRUE(r[0].log().Has("network destroy of 'Rig': it belongs to actor 2"));
  // Peer 0's attempt was refused because actor 2 owns the rig; the owner's own destroy goes
  // through. The pointers mine, copy and late are not to be used after this.
  r.net(1).Destroy(*mine);
  r.Run();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r[i].FindObjectWithTag("Player"), nullptr) << i;
}

TEST(LoopbackNetwork, MasterLoadsTheLevelAndStreamsTheSceneViews) {
  Room4 r(3);
  r.MeetInSala(1);
  // The extra view makes the peers' menus differ in their number of views. The clocks can still
  // find each other only if view ids agree after the level load.
  r[0].CreateObject("menu view").AddComponent<NetworkView>();  // only this peer's menu had one
  r.net(0).LoadLevel("Course");
  r.Run(2);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(r[i].sceneName(), "Course") << i;

  // Looks the clock up afresh on each call, since a level load replaces the object.
  auto clockOf = [&](int i) { return r[i].FindObjectOfType<StreamedClock>(); };
  clockOf(0)->s = 30;
  clockOf(0)->m = 2;
  clockOf(0)->finLobby = true;
  clockOf(1)->s = 59;  // not the owner: its own value never travels
  r.Run(10);
  // The master's m = 2 and s = 30 arrive and overwrite the 59 set here.
  EXPECT_EQ(clockOf(1)->shown, "2:30");
  EXPECT_TRUE(clockOf(1)->finLobby);
  EXPECT_EQ(clockOf(0)->s, 30);

  // A rig made before a late joiner arrives survives the joiner's own level load.
  r.net(1).Instantiate("Rig", Vec3(0), QuatIdentity());
  r.Run();
  r.net(2).JoinRoom("Sala");
  r.Run(3);
  EXPECT_EQ(r[2].sceneName(), "Course");
  EXPECT_NE(r[2].FindObjectWithTag("Player"), nullptr);
  EXPECT_EQ(clockOf(2)->shown, "2:30");
}

TEST(LoopbackNetwork, WhenTheMasterLeavesTheNextPeerTakesOver) {
  Room4 r(3);
  r.MeetInSala(2);
  r.net(0).LoadLevel("Course");
  r.Run(2);
  r.net(0).Instantiate("Rig", Vec3(0), QuatIdentity());
  r.Run();
  ASSERT_NE(r[1].FindObjectWithTag("Player"), nullptr);
  // The pointer is kept across the master's departure: ownership has to change on the existing
  // view, without creating it anew.
  NetworkView* clockView = r[1].FindObjectOfType<StreamedClock>()->gameObject().GetComponent<NetworkView>();
  EXPECT_FALSE(clockView->IsMine());

  r.net(0).LeaveRoom();
  r.Run();
  EXPECT_TRUE(r.Heard(0, "left"));
  EXPECT_FALSE(r.net(0).InRoom());
  EXPECT_TRUE(r.Heard(1, "left 1"));
  // The number is an actor number: actor 2 is peer 1.
  EXPECT_TRUE(r.Heard(1, "master 2"));
  EXPECT_TRUE(r.net(1).IsMasterClient());
  EXPECT_FALSE(r.net(2).IsMasterClient());
  EXPECT_TRUE(clockView->IsMine()) << "the scene's views follow the master";
  EXPECT_EQ(r[1].FindObjectWithTag("Player"), nullptr) << "the leaver's objects went with it";
  EXPECT_EQ(r.net(2).CurrentRoom()->playerCount(), 2);

  // A device that goes away altogether leaves its room too.
  r.peers[1].reset();
  // Run dereferences each entry, so the emptied slot has to go. Indexes shift with it: the former
  // peer 2 is peer 1 from here on, in heard as well.
  r.peers.erase(r.peers.begin() + 1);
  r.heard.erase(r.heard.begin() + 1);
  r.Run();
  EXPECT_TRUE(r.net(1).IsMasterClient());
  EXPECT_EQ(r.net(1).CurrentRoom()->playerCount(), 1);
}

TEST(LoopbackNetwork, ADroppedPeerRejoinsWithItsActorAndObjectsWithinTheGracePeriod) {
  Room4 r(3);
  r.MeetInSala(2);
  r.net(0).LoadLevel("Course");
  r.Run(3);
  SceneObject* rig = r.net(1).Instantiate("Rig", Vec3(0), QuatIdentity());
  NetworkView* view = rig->GetComponent<NetworkView>();
  // The id is copied because the view itself is gone by the end of the test.
  const int id = view->viewID;
  r.net(1).Rpc(*view, "Pick", RpcTarget::AllBuffered, {4});
  r.Run();
  // The cast holds because Room4 installs a LoopbackNetwork on each peer.
  auto& dropped = static_cast<LoopbackNetwork&>(r.net(1));

  r.hub->DropConnection(dropped);
  r.Run();
  EXPECT_TRUE(r.Heard(1, "disconnected"));
  EXPECT_FALSE(r.net(1).IsConnected());
  EXPECT_TRUE(r.net(1).InRoom()) << "the room is held for a rejoin";
  ASSERT_NE(r.net(0).CurrentRoom()->GetPlayer(2), nullptr);
  EXPECT_TRUE(r.net(0).CurrentRoom()->GetPlayer(2)->isInactive);
  EXPECT_FALSE(r.net(0).FindView(id)->IsOwnerActive());

  ASSERT_TRUE(r.net(1).ReconnectAndRejoin());
  r.Run(2);
  EXPECT_TRUE(r.net(1).IsConnected());
  EXPECT_EQ(r.net(1).LocalActorNumber(), 2) << "the same actor";
  // Comparing pointers shows that the rig was kept and not created a second time.
  EXPECT_EQ(r.net(1).FindView(id), view) << "its own objects stayed as they were";
  EXPECT_FALSE(r.net(0).CurrentRoom()->GetPlayer(2)->isInactive);
  EXPECT_TRUE(r.net(0).FindView(id)->IsOwnerActive());
  EXPECT_FALSE(r.Heard(0, "left 2"));
  // The one buffered Pick is still there, neither dropped with the connection nor doubled by the
  // rejoin.
  EXPECT_EQ(r.hub->BufferedCallCount("Sala"), 1u);

  // Dropped again, and back only after the grace period: a fresh join, its old things gone.
  r.hub->DropConnection(dropped);
  // 660 rounds outlast the grace period, after which the room treats the held actor as having
  // left.
  r.Run(11 * 60);
  EXPECT_TRUE(r.Heard(0, "left 2"));
  EXPECT_EQ(r.net(0).FindView(id), nullptr);
  // Calls buffered for the leaver's views go with them, so later joiners are not sent calls for
  // objects that no longer exist.
  EXPECT_EQ(r.hub->BufferedCallCount("Sala"), 0u);
  ASSERT_TRUE(r.net(1).ReconnectAndRejoin());
  r.Run(2);
  // Numbers 1 to 3 have been given out and 2 is not used again, so the newcomer is actor 4.
  EXPECT_EQ(r.net(1).LocalActorNumber(), 4);
  EXPECT_TRUE(r.Heard(0, "entered 4"));
  EXPECT_EQ(r.net(1).FindView(id), nullptr);
  EXPECT_FALSE(r.net(1).ReconnectAndRejoin()) << "connected: nothing to rejoin";
}

}  // namespace
}  // namespace pr
