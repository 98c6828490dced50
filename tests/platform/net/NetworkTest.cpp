/*
 * Covers the network service of a device on its own, where OfflineNetwork plays the room server
 * and the device is the sole player and master. Remote calls run inside Rpc itself, whereas
 * matchmaking answers are held back until the next Tick and then delivered to enabled listeners.
 * The later tests follow view ids: how scene views and instantiated views get theirs, how clashes
 * are settled, and how ids sent by another creator are kept. Most tests make a fresh Engine, so
 * view ids start from 1 and the log holds nothing from other cases.
 */
#include <gtest/gtest.h>

#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"
#include "platform/net/OfflineNetwork.h"
#include "NetTestComponents.h"
#include "support/TestSupport.h"

namespace pr {

// Counts before it sends, so the innermost call is counted even though its own send is dropped. It
// is defined outside the unnamed namespace because a member function's definition has to stand in
// a namespace that encloses its class.
void nettest::Target::Echo() {
  ++hits;
  Net(engine()).Rpc(*gameObject().GetComponent<NetworkView>(), "Echo", RpcTarget::All);
}

namespace {

using namespace nettest;

TEST(OfflineNetwork, DeviceIsMasterOfItsOwnRoomAndOwnsEveryView) {
  Engine e;
  Network& net = Net(e);
  EXPECT_TRUE(net.IsOfflineMode());
  EXPECT_TRUE(net.IsMasterClient());
  EXPECT_EQ(net.LocalActorNumber(), 1);
  ASSERT_TRUE(net.InRoom());
  const Room& room = *net.CurrentRoom();
  EXPECT_EQ(room.playerCount(), 1);
  EXPECT_EQ(room.masterClientId(), 1);
  ASSERT_NE(room.GetPlayer(1), nullptr);
  EXPECT_TRUE(room.GetPlayer(1)->isLocal);
  // Being in a room does not mean being connected: the device has its own room from the start,
  // before any ConnectUsingSettings.
  EXPECT_FALSE(net.IsConnected());

  auto& view = e.CreateObject("rig").AddComponent<NetworkView>();
  EXPECT_EQ(view.owner(), 1);
  EXPECT_TRUE(view.IsMine());
  // The view was created directly and not through Instantiate, so it belongs to the room, and the
  // room's master owns it.
  EXPECT_TRUE(view.IsRoomView());
  EXPECT_TRUE(view.IsOwnerActive());
  ASSERT_NE(view.ownerPlayer(), nullptr);
  EXPECT_EQ(view.ownerPlayer()->actorNumber, 1);
  EXPECT_EQ(&Net(e), &net) << "one service per device";
}

TEST(OfflineNetwork, RemoteCallRunsAtOnceOnEveryComponentWithTheMethod) {
  // The device is the master and the only player, so the targets that include it run once and the
  // two Others targets find nobody. Rpc still returns true for those, as having no receiver is not
  // an error.
  const struct {
    RpcTarget target;
    int runs;
  } cases[] = {{RpcTarget::All, 1},
               {RpcTarget::AllBuffered, 1},
               {RpcTarget::MasterClient, 1},
               {RpcTarget::Others, 0},
               {RpcTarget::OthersBuffered, 0}};
  for (const auto& c : cases) {
    Engine e;
    SceneObject& rig = e.CreateObject("rig");
    auto& view = rig.AddComponent<NetworkView>();
    auto& a = rig.AddComponent<Target>();
    auto& b = rig.AddComponent<OtherTarget>();
    EXPECT_TRUE(Net(e).Rpc(view, "Hit", c.target));
    EXPECT_EQ(a.hits, c.runs) << static_cast<int>(c.target);
    EXPECT_EQ(b.hits, c.runs) << static_cast<int>(c.target);
    EXPECT_TRUE(Net(e).Rpc(view, "Pick", c.target, {3}));
    // -1 is the value a Target starts with, so it shows that Pick did not run.
    EXPECT_EQ(a.picked, c.runs ? 3 : -1);
    EXPECT_EQ(e.log().ErrorCount(), 0u);
  }
}

// The tree is rig (view) with two children: nombre, which has no view, and other, which has one
// and a child of its own, deep. The search goes down from the rig and stops at other, so deep is
// not reached.
TEST(OfflineNetwork, RemoteCallReachesChildrenUpToTheNextView) {
  Engine e;
  SceneObject& rig = e.CreateObject("rig");
  auto& view = rig.AddComponent<NetworkView>();
  SceneObject& label = e.CreateObject("nombre", &rig.transform());
  auto& onLabel = label.AddComponent<Target>();
  SceneObject& other = e.CreateObject("other", &rig.transform());
  other.AddComponent<NetworkView>();
  auto& behindOtherView = e.CreateObject("deep", &other.transform()).AddComponent<Target>();
  EXPECT_TRUE(Net(e).Rpc(view, "Hit", RpcTarget::All));
  EXPECT_EQ(onLabel.hits, 1) << "a child without a view of its own";
  EXPECT_EQ(behindOtherView.hits, 0) << "a child view speaks for its own part";
}

TEST(OfflineNetwork, RemoteCallThatCannotRunIsALoggedError) {
  // Four ways to fail: no such method, too few arguments, an argument of the wrong type, and a
  // method registered as local. The texts name view 1 because each case has a new engine with a
  // single view.
  const struct {
    const char* method;
    Args args;
    const char* logged;
  } cases[] = {
      {"Missing", {}, "remote call 'Missing' on 'rig' (view 1): no component has a method 'Missing'"},
      {"Pick", {}, "NetTarget.Pick: takes 1 argument(s), got 0"},
      {"Pick", {std::string("two")}, "NetTarget.Pick: argument 1 must be integer, got text"},
      {"Reset", {}, "remote call 'Reset' on 'rig' (view 1): the method is not open to remote calls"},
  };
  for (const auto& c : cases) {
    Engine e;
    SceneObject& rig = e.CreateObject("rig");
    auto& view = rig.AddComponent<NetworkView>();
    auto& t = rig.AddComponent<Target>();
    EXPECT_FALSE(Net(e).Rpc(view, c.method, RpcTarget::All, c.args)) << c.method;
    EXPECT_TRUE(e.log().Has(c.logged)) << c.logged;
    // Reset would have set picked to 0, so -1 also proves that the local method did not run.
    EXPECT_EQ(t.picked, -1);
    e.Tick();  // and the device carries on
  }
}

TEST(OfflineNetwork, RemoteCallThatSendsItselfEndsWithALoggedError) {
  Engine e;
  SceneObject& rig = e.CreateObject("rig");
  auto& view = rig.AddComponent<NetworkView>();
  auto& t = rig.AddComponent<Target>();
  EXPECT_TRUE(Net(e).Rpc(view, "Echo", RpcTarget::All)) << "the outer call itself ran";
  EXPECT_TRUE(e.log().Has("remote call 'Echo' on 'rig': calls nest 32 deep; dropped"));
  // The outer call makes the count 1 and each nested call adds one. The 32nd still runs, and the
  // send it makes is the one dropped.
  EXPECT_EQ(t.hits, 32);
  // This works only if the nesting depth has been counted down again as the calls returned.
  EXPECT_TRUE(Net(e).Rpc(view, "Hit", RpcTarget::All)) << "and calls go on afterwards";
}

TEST(OfflineNetwork, RemoteCallReachesADisabledComponent) {
  // The owner's switch-off call disables its own component; a later call still finds it.
  Engine e;
  SceneObject& rig = e.CreateObject("rig");
  auto& view = rig.AddComponent<NetworkView>();
  auto& t = rig.AddComponent<Target>();
  // Off disables the very component that receives it, while the call is still running.
  EXPECT_TRUE(Net(e).Rpc(view, "Off", RpcTarget::All));
  EXPECT_FALSE(t.enabled());
  EXPECT_TRUE(Net(e).Rpc(view, "Hit", RpcTarget::All));
  EXPECT_EQ(t.hits, 1);
}

// Requests return at once and are answered on a later Tick, so a listener is not called while it
// is still inside its own request.
TEST(OfflineNetwork, CallbacksArriveAtTheNextNetworkStepInRequestOrder) {
  Engine e;
  Network& net = Net(e);
  auto& l = e.CreateObject("menu").AddComponent<Listener>();
  auto& off = e.CreateObject("off").AddComponent<Listener>();
  off.SetEnabled(false);

  // A request refused on the device gets no callback either: the exact lists below contain no
  // failed join.
  EXPECT_FALSE(net.JoinRandomRoom()) << "not connected yet";
  EXPECT_TRUE(e.log().Has("network: joining a random room before connecting"));

  // The menu's flow: connect, then on connected join a random room and the lobby.
  l.react = [&](const std::string& what) {
    // These requests are made from inside a callback. Their answers wait for the following step,
    // so the first Tick brings connected alone and the second brings joined and lobby, in the
    // order asked.
    if (what == "connected") {
      net.JoinRandomRoom();
      net.JoinLobby();
    }
  };
  net.SetGameVersion("2.2.4");
  EXPECT_TRUE(net.ConnectUsingSettings());
  EXPECT_TRUE(l.seen.empty()) << "never inside the request";
  e.Tick();
  EXPECT_EQ(l.seen, (std::vector<std::string>{"connected"}));
  e.Tick();
  EXPECT_EQ(l.seen, (std::vector<std::string>{"connected", "joined", "lobby"}));
  EXPECT_TRUE(net.InLobby());
  EXPECT_TRUE(net.IsMasterClient());
  EXPECT_EQ(net.CurrentRoom()->playerCount(), 1);
  EXPECT_TRUE(off.seen.empty()) << "a disabled component hears nothing";
  EXPECT_FALSE(net.ConnectUsingSettings()) << "already connected";
}

TEST(OfflineNetwork, ListenerDisabledByAnEarlierOneIsSkipped) {
  Engine e;
  auto& first = e.CreateObject("a").AddComponent<Listener>();
  auto& second = e.CreateObject("b").AddComponent<Listener>();
  // The first listener turns the second off during the same delivery. The second stays silent only
  // if its enabled state is looked at just before its turn, and not once for all listeners
  // beforehand.
  first.react = [&](const std::string&) { second.SetEnabled(false); };
  Net(e).ConnectUsingSettings();
  e.Tick();
  EXPECT_EQ(first.seen.size(), 1u);
  EXPECT_TRUE(second.seen.empty());
}

TEST(OfflineNetwork, CreatingAndLeavingRooms) {
  Engine e;
  Network& net = Net(e);
  auto& l = e.CreateObject("menu").AddComponent<Listener>();
  net.ConnectUsingSettings();
  RoomOptions options;
  options.maxPlayers = 6;
  // No Tick is needed between connecting and creating: both requests are accepted, and one step
  // delivers all their answers in order.
  EXPECT_TRUE(net.CreateRoom("Sala", options));
  e.Tick();
  EXPECT_EQ(l.seen, (std::vector<std::string>{"connected", "created", "joined"}));
  Room& room = *net.CurrentRoom();
  EXPECT_EQ(room.name(), "Sala");
  EXPECT_EQ(room.maxPlayers(), 6);
  EXPECT_TRUE(room.isOpen());
  EXPECT_TRUE(room.isVisible());

  // What the clock does when the lobby time runs out.
  room.SetMaxPlayers(room.playerCount());
  // Changes to the room's settings take effect at once offline, with no Tick before the checks.
  room.SetIsOpen(false);
  room.SetIsVisible(false);
  EXPECT_EQ(room.maxPlayers(), 1);
  EXPECT_FALSE(room.isOpen());
  EXPECT_FALSE(room.isVisible());
  // 256 is one above the largest value allowed, 255. The room logs the error and keeps its former
  // limit of 1.
  room.SetMaxPlayers(256);
  EXPECT_EQ(room.maxPlayers(), 1);
  EXPECT_TRUE(e.log().Has("room 'Sala': a maximum of 256 players is out of range (0 to 255)"));

  // Being in Sala does not stop the offline service from creating another room, whereas the
  // loopback network refuses a second one.
  EXPECT_TRUE(net.CreateRoom("", {}));
  EXPECT_FALSE(net.CurrentRoom()->name().empty()) << "the service names a room created without a name";
  // A name may be left out when creating a room but not when joining one.
  EXPECT_FALSE(net.JoinRoom(""));

  EXPECT_TRUE(net.LeaveRoom());
  e.Tick();
  // Only the last entry is compared, because the second room's answers are in the list by now too.
  EXPECT_EQ(l.seen.back(), "left");
  EXPECT_TRUE(net.InRoom()) << "offline the device is back in a room of its own";
  EXPECT_TRUE(net.IsMasterClient());

  net.Disconnect();
  e.Tick();
  EXPECT_EQ(l.seen.back(), "disconnected");
  EXPECT_FALSE(net.IsConnected());
}

TEST(OfflineNetwork, LoadLevelLoadsTheSceneAtTheEndOfTheFrame) {
  Engine e;
  e.RegisterScene("DemoRoom", [](Engine& en) { en.CreateObject("floor"); });
  Net(e).LoadLevel("DemoRoom");
  // LoadLevel just books the load, so the code that called it finishes its frame in the old scene.
  EXPECT_EQ(e.FindObject("floor"), nullptr);
  e.Tick();
  EXPECT_EQ(e.sceneName(), "DemoRoom");
  EXPECT_NE(e.FindObject("floor"), nullptr);
}

TEST(OfflineNetwork, NetworkedInstantiationCreatesHereOwnedByThisDevice) {
  Engine e;
  // The template has a view on the root and another on a child, so one Instantiate has to hand out
  // two ids.
  e.RegisterTemplate("Obstacle", [](Engine& en, Transform* parent) -> SceneObject& {
    SceneObject& o = en.CreateObject("Obstacle", parent);
    o.SetTag("Obstaculo");
    o.AddComponent<NetworkView>();
    en.CreateObject("part", &o.transform()).AddComponent<NetworkView>();
    return o;
  });
  Network& net = Net(e);
  SceneObject* a = net.Instantiate("Obstacle", Vec3(1, 2, 3), QuatFromEuler(Vec3(0, 90, 0)), 0, {7});
  SceneObject* b = net.Instantiate("Obstacle", Vec3(0), QuatIdentity());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->transform().position(), Vec3(1, 2, 3));
  NetworkView* va = a->GetComponent<NetworkView>();
  NetworkView* vpart = a->ChildAt(0)->GetComponent<NetworkView>();
  NetworkView* vb = b->GetComponent<NetworkView>();
  // Scene views count up from 1, while instantiated ones lie above kViewsPerActor, so the two
  // kinds do not meet. The child's view gets the same treatment as the root's.
  for (NetworkView* v : {va, vpart, vb}) {
    EXPECT_TRUE(v->IsMine());
    EXPECT_FALSE(v->IsRoomView());
    EXPECT_EQ(v->creatorActorNumber(), 1);
    EXPECT_GT(v->viewID, Network::kViewsPerActor);
    EXPECT_EQ(net.FindView(v->viewID), v);
  }
  EXPECT_NE(va->viewID, vpart->viewID);
  EXPECT_NE(va->viewID, vb->viewID);
  ASSERT_EQ(va->instantiationData().size(), 1u);
  // The value 7 passed to Instantiate can be read back from the view as an int.
  EXPECT_EQ(std::get<int>(va->instantiationData()[0]), 7);

  // The id is copied first, because va no longer points to a live view after the Tick.
  const int id = va->viewID;
  net.Destroy(*a);
  EXPECT_EQ(net.FindView(id), va) << "destroy waits for the end of the frame";
  e.Tick();
  EXPECT_EQ(net.FindView(id), nullptr);
  EXPECT_EQ(e.FindObjectsWithTag("Obstaculo").size(), 1u);

  // An unknown template gives a null result and a logged error, so callers have to check the
  // pointer.
  EXPECT_EQ(net.Instantiate("Nope", Vec3(0), QuatIdentity()), nullptr);
  EXPECT_TRUE(e.log().HasSubstring("cannot instantiate template 'Nope'"));
}

TEST(OfflineNetwork, SceneViewIdsAreGivenInOrderAndKeptUnique) {
  Engine e;
  Network& net = Net(e);
  NetworkView* fixed = nullptr;
  NetworkView* clash = nullptr;
  {
    // Inside the scope the views do not take their ids yet, which leaves time to set viewID by
    // hand. Views added outside it, such as first and second below, have an id as soon as
    // AddComponent returns.
    Engine::BuildScope scope(e);
    fixed = &e.CreateObject("spawner").AddComponent<NetworkView>();
    fixed->viewID = 5;
    clash = &e.CreateObject("plane").AddComponent<NetworkView>();
    clash->viewID = 5;
  }
  auto& first = e.CreateObject("clock").AddComponent<NetworkView>();
  auto& second = e.CreateObject("other").AddComponent<NetworkView>();
  EXPECT_EQ(fixed->viewID, 5);
  // The view created first keeps 5. The later one falls back to the lowest free id, 1, which is
  // why the next two views get 2 and 3.
  EXPECT_EQ(clash->viewID, 1);
  EXPECT_TRUE(e.log().Has("NetworkView on 'plane': view id 5 is already used by 'spawner'"));
  EXPECT_EQ(first.viewID, 2);
  EXPECT_EQ(second.viewID, 3);
  EXPECT_EQ(net.FindView(5), fixed);

  // A view on an object that starts inactive has an id from the load on, and leaves the
  // registry when it goes, though it never woke.
  e.RegisterScene("Course", [](Engine& en) {
    en.CreateObject("Clock").AddComponent<NetworkView>();
    SceneObject& rig = en.CreateObject("HiddenRig");
    rig.SetActive(false);
    rig.AddComponent<NetworkView>();
  });
  ASSERT_TRUE(e.LoadSceneNow("Course"));
  NetworkView* hidden = e.FindObjectOfType<NetworkView>();  // the clock: the rig is not found while inactive
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->viewID, 1) << "ids start again with the scene";
  // Ids follow the order of creation in the scene: Clock has 1, so the inactive rig has 2. The
  // registry finds it although the search by type does not.
  NetworkView* rigView = net.FindView(2);
  ASSERT_NE(rigView, nullptr);
  EXPECT_EQ(rigView->gameObject().name(), "HiddenRig");
  e.Destroy(rigView->gameObject());
  e.Tick();
  EXPECT_EQ(net.FindView(2), nullptr);

  Validation v;
  // Validate needs no engine: it reads the fields of a bare view and adds what it finds to v.
  NetworkView bad;
  bad.viewID = -3;
  NetworkView::Validate(bad, v);
  ASSERT_EQ(v.faults().size(), 1u);
  EXPECT_EQ(v.faults()[0].field, "viewID");
}

// Offline mode with the copy side of networked instantiation open, as a peer uses it.
class CopyingNetwork : public OfflineNetwork {
 public:
  using OfflineNetwork::OfflineNetwork;
  using Network::InstantiateHere;
};

// Plays the receiving side of a networked creation: the ids come from the creator, here actor 3,
// and are not chosen on this device.
TEST(OfflineNetwork, CopiedCreationKeepsTheCreatorsViewIds) {
  Engine e;
  auto net = std::make_unique<CopyingNetwork>(e);
  // The reference is taken before the pointer is moved away. Its type matters too, as
  // InstantiateHere is opened only in CopyingNetwork.
  CopyingNetwork& copy = *net;
  UseNetwork(e, std::move(net));
  e.RegisterTemplate("Rig", [](Engine& en, Transform* parent) -> SceneObject& {
    SceneObject& o = en.CreateObject("Rig", parent);
    o.AddComponent<NetworkView>();
    en.CreateObject("nombre", &o.transform()).AddComponent<NetworkView>();
    return o;
  });
  const std::vector<int> ids{3'000'007, 3'000'008};
  SceneObject* rig = copy.InstantiateHere("Rig", Vec3(0), QuatIdentity(), 3, {}, &ids);
  ASSERT_NE(rig, nullptr);
  const std::vector<NetworkView*> views = Network::ViewsOf(*rig);
  ASSERT_EQ(views.size(), 2u);
  // Ids are handed out in the order in which ViewsOf lists the views, the root first and then its
  // child. Creator and copy must walk the template alike for the ids to match.
  EXPECT_EQ(views[0]->viewID, 3'000'007);
  EXPECT_EQ(views[1]->viewID, 3'000'008);
  EXPECT_EQ(views[0]->owner(), 3);
  // Actor 3 owns the views while this device is actor 1, so they are not its own.
  EXPECT_FALSE(views[0]->IsMine());
  EXPECT_EQ(copy.FindView(3'000'008), views[1]);

  // Too few ids, one of them taken: logged, and every view still gets a unique id.
  const std::vector<int> clash{3'000'007};
  // One id for two views: the root is offered 3'000'007, which the first rig still holds, and the
  // child is offered none. Both end up with fresh ids, and each problem has its own log entry.
  SceneObject* second = copy.InstantiateHere("Rig", Vec3(0), QuatIdentity(), 3, {}, &clash);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(e.log().Has("instantiating 'Rig': 1 view id(s) for 2 view(s); the rest get fresh ids"));
  EXPECT_TRUE(e.log().Has("NetworkView on 'Rig': view id 3000007 is already used by 'Rig'"));
  for (NetworkView* v : Network::ViewsOf(*second)) {
    // Looking each view up by its id proves that it is registered and that no other view has taken
    // its place.
    EXPECT_EQ(copy.FindView(v->viewID), v);
    EXPECT_NE(v->viewID, 3'000'007);
    EXPECT_NE(v->viewID, 3'000'008);
  }
}

TEST(OfflineNetwork, ReplacedServiceKeepsTheViews) {
  Engine e;
  // The view registers with the engine's first service, before the replacement exists.
  auto& view = e.CreateObject("rig").AddComponent<NetworkView>();
  UseNetwork(e, std::make_unique<OfflineNetwork>(e));
  // The new service has to take over the views already there under their old ids, or calls to
  // objects made before the switch would find nothing.
  EXPECT_EQ(Net(e).FindView(view.viewID), &view);
  EXPECT_TRUE(view.IsMine());
}

}  // namespace
}  // namespace pr
