/*
 * Plays one online course on several peers inside one process and checks that they agree on who
 * arrived when. Race fills a room, waits out the lobby and lets a test put a peer's character on
 * the finish line. Arrivals are reported to the room's master, which publishes one order through
 * ManagerWinner, and each peer shows its place and table from it. Each peer has its own Engine,
 * scene and prefs, so the tests read the results peer by peer. Further tests lose the master,
 * bring a peer back, follow the alive counter and place arrivals outside a room.
 */
#include <gtest/gtest.h>

#include <set>

#include "match/GanarPuntos.h"
#include "match/ProfileKeys.h"
#include "platform/character/Health.h"
#include "platform/character/NetworkCharacter.h"
#include "platform/character/NetworkCharacterSpawner.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Widgets.h"
#include "race/Contador.h"
#include "race/ControllerWiner.h"
#include "race/LeaveRoom.h"
#include "race/ManagerWinner.h"
#include "race/PositionsTable.h"
#include "race/TimePlay.h"
#include "survival/CourseFixture.h"
#include "survival/OnlineRoom.h"
#include "survival/Respawn.h"

namespace pr {
namespace {

const Vec3 kFinish(0, 1, 30);

// An online course: the clock (lobby 0:01), "ManagerObjetos" with the result manager and the
// exit step, the alive counter, a finish line with its table, and the rig spawner; "Rig" is a
// networked player character with the online checkpoint component and race points.
void RegisterCourse(Engine& e) {
  e.RegisterScene("Course", [](Engine& en) {
    Engine::BuildScope scope(en);
    test::MakeFloor(en, Vec3(0, 0, 10), Vec3(40, 1, 60));
    auto& clockText = test::MakeObject(en, "Tiempo").AddComponent<Text>();
    SceneObject& clockObj = test::MakeObject(en, "Timer", Vec3(0), nullptr, "Timer");
    clockObj.AddComponent<NetworkView>();
    auto& clock = clockObj.AddComponent<TimePlay>();
    clock.segundos = 1;
    clock.timeActual = &clockText;
    clock.obstaculoInicial = &test::MakeObject(en, "Obstaculo");
    clock.Objetivo = &test::MakeObject(en, "Objetivo");

    SceneObject& panel = test::MakeObject(en, "Panel");
    SceneObject& box = test::MakeObject(en, "Caja", Vec3(0), &panel.transform());
    SceneObject& place = test::MakeObject(en, "Puesto", Vec3(0), &box.transform());
    place.AddComponent<Text>();
    SceneObject& over = test::MakeObject(en, "Fin");
    SceneObject& holder = test::MakeObject(en, "ManagerObjetos");
    holder.AddComponent<NetworkView>();
    auto& m = holder.AddComponent<ManagerWinner>();
    m.panelGanador = &panel;
    m.textWinner = &place;
    m.textLoser = &over;
    m.winPuntaje = 100;
    m.time = &clock;
    holder.AddComponent<LeaveRoom>();
    // Hidden at the start, so a test that finds one of them active knows that the result code has
    // shown it.
    panel.SetActive(false);
    box.SetActive(false);
    over.SetActive(false);

    auto& alive = test::MakeObject(en, "Vivos").AddComponent<ControllerWiner>();
    alive.cantJugadoresVivos = &test::MakeObject(en, "VivosText").AddComponent<Text>();
    alive.timer = &clock;

    auto& table = test::MakeObject(en, "Tabla").AddComponent<PositionsTable>();
    table.panelPositionsTable = &test::MakeObject(en, "TablaPanel");
    auto& line = test::MakeZone(en, "Meta", "winner", kFinish, Vec3(40, 2, 2)).gameObject().AddComponent<Contador>();
    line.online = true;
    line.scManagerWinner = &m;
    line.posiciones = &table;

    auto& spawner = test::MakeObject(en, "Spawner", Vec3(-4, 0.1f, 0)).AddComponent<NetworkCharacterSpawner>();
    // Has to match the name the template is registered under below.
    spawner.playerTemplate = "Rig";
    spawner.spacing = 4.0f;
  });
  e.RegisterTemplate("Rig", [](Engine& en, Transform* parent) -> SceneObject& {
    test::Rig r = test::MakeCharacter(en, "Rig", Vec3(0));
    if (parent) r.root->transform().SetParent(parent);
    r.root->AddComponent<Health>();
    r.root->AddComponent<NetworkCharacter>();
    r.root->AddComponent<Respawn>().online = true;
    r.root->AddComponent<GanarPuntos>();
    // The rejoin test finds this label by its name and expects its text in the table rows.
    test::MakeObject(en, "nombre", Vec3(0, 2.3f, 0), &r.root->transform()).AddComponent<TextMesh>();
    return *r.root;
  });
}

// The engine says which peer's scene to look in, the actor says whose character to find there:
// each peer holds a copy of every player's character. Returns null when that player has no
// character in the scene. The callers use the result unchecked, so ask only for players still in
// the room.
SceneObject* RigOf(Engine& e, int actor) {
  for (SceneObject* o : e.FindObjectsWithTag("Player"))
    if (auto* v = o->GetComponent<NetworkView>(); v && v->owner() == actor) return o;
  return nullptr;
}
// The actor number identifies a device within the room and is not the index used for room[i], so
// the tests convert with this instead of comparing the two.
int Actor(Engine& e) { return Net(e).LocalActorNumber(); }
ManagerWinner& Manager(Engine& e) { return *e.FindObjectOfType<ManagerWinner>(); }
std::string AliveShown(Engine& e) { return e.FindObjectOfType<ControllerWiner>()->cantJugadoresVivos->text; }

struct Race {
  test::OnlineRoom room;
  // `peers` devices, of which the first `players` meet in the room.
  explicit Race(int peers = 3, int players = -1) : room(peers, RegisterCourse) {
    RoomOptions six;
    six.maxPlayers = 6;
    room.Meet("Course", players < 0 ? room.size() : players, six);
    room.RunFor(3.0);  // past the lobby
  }
  // Peer `i` puts its own character on the finish line; it touches it on the next frame.
  void Cross(int i) {
    // Moves the character in the scene of the peer that owns it. The line's centre is at height 1,
    // so taking off 0.9 puts the character at 0.1, the height of the spawner.
    RigOf(room[i], Actor(room[i]))->GetComponent<Locomotion>()->SetPosition(kFinish - Vec3(0, 0.9f, 0));
  }
  // The second of running time lets the arrival reach the master and the order come back, so a
  // following Finish counts as a later arrival.
  void Finish(int i) {
    Cross(i);
    room.RunFor(1.0);
  }
};

// Gives the rows in the order of the panel's children, so a comparison covers their sequence as
// well as their text.
std::vector<std::string> Rows(Engine& e) {
  std::vector<std::string> rows;
  for (const auto& r : e.FindObjectOfType<PositionsTable>()->panelPositionsTable->children())
    rows.push_back(r->GetComponent<Text>()->text);
  return rows;
}
// The arrival order lists view IDs, not actor numbers; this turns one into the other.
int ViewOf(Engine& e, int actor) { return RigOf(e, actor)->GetComponent<NetworkView>()->viewID; }
// std::stoi throws on text that is not a number, so ask only once the peer's own player has been
// placed.
int PlaceShown(Engine& e) { return std::stoi(Manager(e).textWinner->GetComponent<Text>()->text); }

TEST(OnlineResults, EachPeerPlacesEveryArrivalAndAwardsOnlyItsOwnPlayer) {
  Race race;
  auto& room = race.room;
  ASSERT_TRUE(room[0].FindObjectOfType<TimePlay>()->GetFinLoby());
  EXPECT_EQ(AliveShown(room[1]), "3/6");
  // Peer 2's player, then peer 0's, then peer 1's; peer 0's touches the line twice.
  race.Finish(2);
  race.Finish(0);
  // Takes the character 10 units back from the line and lets half a second pass, so the next
  // Finish makes a new contact. That contact must add neither an arrival nor an award.
  RigOf(room[0], Actor(room[0]))->GetComponent<Locomotion>()->SetPosition(Vec3(0, 0.1f, 20));
  room.RunFor(0.5);
  race.Finish(0);
  race.Finish(1);

  const struct {
    int peer;
    const char* place;
    int points;
  } expected[] = {{2, "1", 100}, {0, "2", 90}, {1, "3", 80}};
  for (const auto& x : expected) {
    SCOPED_TRACE(::testing::Message() << "peer " << x.peer);
    Engine& e = room[x.peer];
    ManagerWinner& m = Manager(e);
    EXPECT_EQ(m.ordenLlegada.size(), 3u) << "every arrival, once";
    // Goes up by 10 for each arrival: three arrivals give 30.
    EXPECT_EQ(m.count, 30);
    EXPECT_EQ(m.position, 3);
    EXPECT_TRUE(m.panelGanador->activeSelf());
    EXPECT_EQ(m.textWinner->GetComponent<Text>()->text, x.place);
    EXPECT_TRUE(m.textWinner->parentObject()->activeSelf());
    EXPECT_EQ(e.prefs().GetInt(kKeyScorePartidaGanada), x.points) << "one award, the own player's";
    // The entry for a character begins with ten times its place and a plus sign: peer 0, in second
    // place, has an entry starting "20+".
    const std::string& own = m.ordenLlegada.at(RigOf(e, Actor(e))->GetComponent<NetworkView>()->viewID);
    EXPECT_EQ(own.substr(0, own.find('+')), std::to_string(10 * std::stoi(x.place)));
    EXPECT_FALSE(m.textLoser->activeSelf());
  }

  // At 0:00 every peer shows the race-over message beside the place.
  room.RunFor(150.0);
  for (int i = 0; i < room.size(); ++i) {
    EXPECT_TRUE(Manager(room[i]).textLoser->activeSelf()) << i;
    EXPECT_TRUE(Manager(room[i]).panelGanador->activeSelf()) << i;
  }
}

TEST(OnlineResults, NearTiesAndStaggeredFinishesGiveTheRoomOneOrder) {
  // Peers cross in the order 3, 1, 0, 2: all on one frame, or 2 frames (33 ms) apart.
  const int crossing[] = {3, 1, 0, 2};
  for (int gapFrames : {0, 1, 2}) {
    SCOPED_TRACE(::testing::Message() << gapFrames << " frames between crossings");
    Race race(4);
    auto& room = race.room;
    for (int peer : crossing) {
      race.Cross(peer);
      // With a gap of 0 this runs no frame, so all four characters are on the line before the next
      // frame is played.
      room.Run(gapFrames);
    }
    room.RunFor(1.0);
    const std::vector<int> order = Manager(room[0]).order();
    ASSERT_EQ(order.size(), 4u);
    // Crossings 0 or 1 frame apart may be placed in whatever order the room settles on, as long as
    // all peers agree. From 2 frames on, the order must be that of the crossings.
    if (gapFrames >= 2) {
      for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(order[k], ViewOf(room[0], Actor(room[crossing[k]]))) << "the true order, place " << k + 1;
    }
    std::set<int> places;
    for (int i = 0; i < room.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "peer " << i);
      Engine& e = room[i];
      ManagerWinner& m = Manager(e);
      EXPECT_EQ(m.order(), order);
      EXPECT_EQ(Rows(e), Rows(room[0]));
      EXPECT_EQ(m.position, 4);
      EXPECT_EQ(m.count, 40);
      const int place = PlaceShown(e);
      places.insert(place);
      // Places count from 1 and the order from index 0, so place 3 is order[2]. This ties the
      // number shown to the peer's own character.
      EXPECT_EQ(order[static_cast<std::size_t>(place - 1)], ViewOf(e, Actor(e)));
      EXPECT_EQ(e.prefs().GetInt(kKeyScorePartidaGanada), 100 - 10 * (place - 1));
      // For place 3 the first three characters are "30+", and the award checked above is 100 - 20
      // = 80.
      EXPECT_EQ(m.ordenLlegada.at(ViewOf(e, Actor(e))).substr(0, 3), std::to_string(10 * place) + "+");
    }
    // A set drops duplicates, so four places here mean that no two peers were shown the same one.
    EXPECT_EQ(places, (std::set<int>{1, 2, 3, 4}));
  }
}

TEST(OnlineResults, ANewMasterMidFinishLosesNoReport) {
  Race race(4);
  auto& room = race.room;
  race.Cross(1);
  race.Cross(2);
  room.Run(1);  // both reports are on their way to the master ...
  room.hub->DropConnection(static_cast<LoopbackNetwork&>(Net(room[0])));  // ... which is lost with them
  // Time for the room to take a new master and for the two reports to reach it before peer 3
  // finishes.
  room.RunFor(3.0);
  race.Finish(3);
  const int master = Net(room[1]).CurrentRoom()->masterClientId();
  // Makes sure that the master really changed; otherwise the test would not cover the loss it is
  // about.
  ASSERT_NE(master, Actor(room[0]));
  for (int i = 1; i < room.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    ManagerWinner& m = Manager(room[i]);
    ASSERT_EQ(m.order().size(), 3u);
    EXPECT_EQ(m.order(), Manager(room[1]).order());
    // Peers 1 and 2 crossed on the same frame, so their order is only compared between peers. Peer
    // 3 came clearly later and must be last.
    EXPECT_EQ(m.order()[2], ViewOf(room[i], Actor(room[3])));
    EXPECT_EQ(Rows(room[i]).size(), 3u);
  }
  EXPECT_EQ(PlaceShown(room[3]), 3);
}

TEST(OnlineResults, APeerBackFromALostConnectionGetsTheOrderAndOthersCannotWriteIt) {
  Race race(4);
  auto& room = race.room;
  // Dropped before the first arrival, so peer 3 can learn both places only after it comes back.
  room.hub->DropConnection(static_cast<LoopbackNetwork&>(Net(room[3])));
  race.Finish(2);
  race.Finish(0);
  // A peer that is not the master publishes an order of its own, and reports a character it
  // does not own: neither counts.
  NetworkView& managerView = *room[1].FindObject("ManagerObjetos")->GetComponent<NetworkView>();
  // Peer 1 claims first place for its own character, which has not arrived. The second call, to
  // the master, names peer 2's character while coming from peer 1.
  Net(room[1]).Rpc(managerView, "ArrivalOrderRPC", RpcTarget::Others, {std::to_string(ViewOf(room[1], Actor(room[1])))});
  Net(room[1]).Rpc(managerView, "ReportArrivalRPC", RpcTarget::MasterClient, {ViewOf(room[1], Actor(room[2]))});
  room.RunFor(0.5);
  // The logs show that both calls arrived and were refused for the sender, and were not merely
  // lost on the way.
  EXPECT_TRUE(room[2].log().HasSubstring("remote call 'ArrivalOrderRPC' on view " + std::to_string(managerView.viewID) +
                                         " from actor " + std::to_string(Actor(room[1])) + ": only the view's owner"));
  EXPECT_TRUE(room[0].log().HasSubstring("which actor " + std::to_string(Actor(room[2])) + " owns; ignored"));

  ASSERT_TRUE(Net(room[3]).ReconnectAndRejoin());
  room.RunFor(2.0);
  // Reads the label in the given peer's own scene, because the rows of a table are checked against
  // the names that same peer shows.
  auto name = [&](int peer, int actor) {
    return RigOf(room[peer], actor)->FindChild("nombre")->GetComponent<TextMesh>()->text;
  };
  for (int i = 0; i < room.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    EXPECT_EQ(Manager(room[i]).order(), Manager(room[0]).order());
    EXPECT_EQ(Rows(room[i]), (std::vector<std::string>{"1. " + name(i, Actor(room[2])), "2. " + name(i, Actor(room[0]))}));
  }
  race.Finish(3);
  // Third and not first: the returned peer has to count the two arrivals it missed.
  EXPECT_EQ(PlaceShown(room[3]), 3);
  EXPECT_EQ(Rows(room[0]).size(), 3u);
}

TEST(OnlineResults, TheExitStepIsForTheLocalPlayerWhoHasNotArrived) {
  Race race;
  auto& room = race.room;
  race.Finish(1);
  for (int i = 0; i < room.size(); ++i) {
    Manager(room[i]).CerrarUltimos();
    // Peers 0 and 2 know of peer 1's arrival too, yet still have to log the step. The condition is
    // thus the peer's own character, not whether somebody has arrived.
    EXPECT_EQ(room[i].log().Count("esta comentado salir de otra forma"), i == 1 ? 0u : 1u) << i;
  }
}

TEST(OnlineResults, TheAliveCounterFollowsHealthAndDropsALeaversCharacter) {
  Race race;
  auto& room = race.room;
  EXPECT_EQ(AliveShown(room[0]), "3/6");
  RigOf(room[2], Actor(room[2]))->GetComponent<Health>()->Kill();
  room.RunFor(0.5);
  EXPECT_EQ(AliveShown(room[0]), "2/6");
  RigOf(room[2], Actor(room[2]))->GetComponent<Locomotion>()->SetPosition(Vec3(0, 0.1f, 5));  // revives
  room.RunFor(0.5);
  EXPECT_EQ(AliveShown(room[0]), "2/6") << "out of the count until a refill";

  // Peer 1 leaves: its character goes from every scene and is dropped, not asked.
  Net(room[1]).LeaveRoom();
  room.RunFor(0.5);
  // Peers 0 and 1 were still counted, so the leaver takes the count from 2 to 1. The shown 6
  // stays, although the room's own limit falls to the two players left.
  EXPECT_EQ(AliveShown(room[0]), "1/6");
  EXPECT_EQ(Net(room[0]).CurrentRoom()->maxPlayers(), 2) << "the room's size follows the players left";
  EXPECT_TRUE(room[0].log().Has("Eres el ganador"));
}

TEST(OnlineResults, OutOfARoomTheDevicePlacesItsOwnArrivalsAtOnce) {
  // Offline the device is its own master and owns every character.
  Engine e(test::TestConfig());
  SceneObject& box = test::MakeObject(e, "Caja");
  SceneObject& place = test::MakeObject(e, "Puesto", Vec3(0), &box.transform());
  place.AddComponent<Text>();
  auto& m = test::MakeObject(e, "ManagerObjetos").AddComponent<ManagerWinner>();
  m.textWinner = &place;
  for (int k = 1; k <= 3; ++k) {
    SceneObject& g = test::MakeObject(e, "P" + std::to_string(k), Vec3(0), nullptr, "Player");
    g.AddComponent<NetworkView>();
    m.countLlegadaPublic(g);
    // A repeated report must not use up a place: without that rule the second object would come
    // out third.
    m.countLlegadaPublic(g);  // the line and the checkpoint component report the same contact
    EXPECT_EQ(m.PlaceOf(g), k);
    // Each object counts as the device's own here, so the shown place moves on with every arrival.
    EXPECT_EQ(place.GetComponent<Text>()->text, std::to_string(k));
  }
  EXPECT_EQ(m.position, 3);
  EXPECT_EQ(m.count, 30);
}

}  // namespace
}  // namespace pr
