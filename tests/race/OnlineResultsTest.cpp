/*
 * Plays finishes, deaths and departures on a three-peer course and checks what each peer's result
 * manager shows and awards. Race gathers the peers and runs past the lobby; Finish then moves a
 * peer's own character onto the line, and the other peers see the arrival through the network.
 * Each peer keeps its own arrival records, keyed by view ID, while points go into that peer's own
 * prefs. The last test calls ManagerWinner directly on a single offline engine to try both contact
 * orders.
 */
#include <gtest/gtest.h>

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
    // A one-second lobby lets Race reach the running race within its three seconds.
    clock.segundos = 1;
    clock.timeActual = &clockText;
    clock.obstaculoInicial = &test::MakeObject(en, "Obstaculo");
    clock.Objetivo = &test::MakeObject(en, "Objetivo");

    SceneObject& panel = test::MakeObject(en, "Panel");
    SceneObject& box = test::MakeObject(en, "Caja", Vec3(0), &panel.transform());
    // The place text sits inside the box, which sits inside the panel, so all three must be active
    // for it to be visible.
    SceneObject& place = test::MakeObject(en, "Puesto", Vec3(0), &box.transform());
    place.AddComponent<Text>();
    SceneObject& over = test::MakeObject(en, "Fin");
    SceneObject& holder = test::MakeObject(en, "ManagerObjetos");
    auto& m = holder.AddComponent<ManagerWinner>();
    m.panelGanador = &panel;
    m.textWinner = &place;
    m.textLoser = &over;
    // First place earns this amount and each later place 10 less: 100, 90, 80.
    m.winPuntaje = 100;
    m.time = &clock;
    holder.AddComponent<LeaveRoom>();
    // The result objects start hidden, so finding them active later shows that the manager opened
    // them.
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
    test::MakeObject(en, "nombre", Vec3(0, 2.3f, 0), &r.root->transform()).AddComponent<TextMesh>();
    return *r.root;
  });
}

// Takes an actor number, not a peer index. The same character exists in each peer's scene, and its
// view's owner tells them apart; tagged objects without a NetworkView are passed over. Returns
// null if that actor has no character here, which the callers do not check for.
SceneObject* RigOf(Engine& e, int actor) {
  for (SceneObject* o : e.FindObjectsWithTag("Player"))
    if (auto* v = o->GetComponent<NetworkView>(); v && v->owner() == actor) return o;
  return nullptr;
}
int Actor(Engine& e) { return Net(e).LocalActorNumber(); }
ManagerWinner& Manager(Engine& e) { return *e.FindObjectOfType<ManagerWinner>(); }
std::string AliveShown(Engine& e) { return e.FindObjectOfType<ControllerWiner>()->cantJugadoresVivos->text; }

// Joins three peers in a room for six, which is why the alive counter starts at 3/6.
struct Race {
  test::OnlineRoom room{3, RegisterCourse};
  Race() {
    RoomOptions six;
    six.maxPlayers = 6;
    room.Meet("Course", room.size(), six);
    room.RunFor(3.0);  // past the lobby
  }
  // Peer `i` puts its own character over the finish line.
  void Finish(int i) {
    // Sets the root to (0, 0.1, 30), just above the floor and inside the zone. The mover is the
    // owning peer's copy, and the second that follows leaves time for the contact and for the
    // other peers to see it.
    RigOf(room[i], Actor(room[i]))->GetComponent<Locomotion>()->SetPosition(kFinish - Vec3(0, 0.9f, 0));
    room.RunFor(1.0);
  }
};

TEST(OnlineResults, EachPeerPlacesEveryArrivalAndAwardsOnlyItsOwnPlayer) {
  Race race;
  auto& room = race.room;
  ASSERT_TRUE(room[0].FindObjectOfType<TimePlay>()->GetFinLoby());
  EXPECT_EQ(AliveShown(room[1]), "3/6");
  // Peer 2's player, then peer 0's, then peer 1's; peer 0's touches the line twice.
  race.Finish(2);
  race.Finish(0);
  // Ten units back from the line, so the character leaves the zone and the next Finish is a second
  // entry. It must not add another arrival.
  RigOf(room[0], Actor(room[0]))->GetComponent<Locomotion>()->SetPosition(Vec3(0, 0.1f, 20));
  room.RunFor(0.5);
  race.Finish(0);
  race.Finish(1);

  // Peer index, place and points in arrival order, each place costing 10 points: 100 - 10 * (3 -
  // 1) = 80 for the third.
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
    // The count rises by 10 per arrival, so three arrivals make 30, while position counts them
    // singly.
    EXPECT_EQ(m.count, 30);
    EXPECT_EQ(m.position, 3);
    EXPECT_TRUE(m.panelGanador->activeSelf());
    EXPECT_EQ(m.textWinner->GetComponent<Text>()->text, x.place);
    EXPECT_TRUE(m.textWinner->parentObject()->activeSelf());
    // Prefs belong to the engine, so an award for another peer's arrival would change this total.
    EXPECT_EQ(e.prefs().GetInt(kKeyScorePartidaGanada), x.points) << "one award, the own player's";
    const std::string& own = m.ordenLlegada.at(RigOf(e, Actor(e))->GetComponent<NetworkView>()->viewID);
    // A record begins with 10 times the place, followed by '+': second place starts with "20".
    EXPECT_EQ(own.substr(0, own.find('+')), std::to_string(10 * std::stoi(x.place)));
    EXPECT_FALSE(m.textLoser->activeSelf());
  }

  // At 0:00 every peer shows the race-over message beside the place.
  room.RunFor(150.0);
  // The lobby is already over, so another 150 seconds covers all that can remain of the 2:30 race.
  for (int i = 0; i < room.size(); ++i) {
    EXPECT_TRUE(Manager(room[i]).textLoser->activeSelf()) << i;
    EXPECT_TRUE(Manager(room[i]).panelGanador->activeSelf()) << i;
  }
}

TEST(OnlineResults, TheExitStepIsForTheLocalPlayerWhoHasNotArrived) {
  Race race;
  auto& room = race.room;
  race.Finish(1);
  for (int i = 0; i < room.size(); ++i) {
    Manager(room[i]).CerrarUltimos();
    // The log line marks the exit step being taken. Peer 1 has arrived and must not log it; the
    // two others log it once.
    EXPECT_EQ(room[i].log().Count("esta comentado salir de otra forma"), i == 1 ? 0u : 1u) << i;
  }
}

TEST(OnlineResults, TheAliveCounterFollowsHealthAndDropsALeaversCharacter) {
  Race race;
  auto& room = race.room;
  EXPECT_EQ(AliveShown(room[0]), "3/6");
  // Killed on the owner's copy; peer 0 has to learn of it over the network before its counter
  // falls from 3 to 2.
  RigOf(room[2], Actor(room[2]))->GetComponent<Health>()->Kill();
  room.RunFor(0.5);
  EXPECT_EQ(AliveShown(room[0]), "2/6");
  RigOf(room[2], Actor(room[2]))->GetComponent<Locomotion>()->SetPosition(Vec3(0, 0.1f, 5));  // revives
  room.RunFor(0.5);
  EXPECT_EQ(AliveShown(room[0]), "2/6") << "out of the count until a refill";

  // Peer 1 leaves: its character goes from every scene and is dropped, not asked.
  Net(room[1]).LeaveRoom();
  room.RunFor(0.5);
  // Peer 2 is still out of the count and peer 1 is gone, which leaves peer 0 alone. The shown
  // total stays 6 even though the room's own limit is now 2.
  EXPECT_EQ(AliveShown(room[0]), "1/6");
  EXPECT_EQ(Net(room[0]).CurrentRoom()->maxPlayers(), 2) << "the room's size follows the players left";
  // With one counted player left, the counter reports a winner.
  EXPECT_TRUE(room[0].log().Has("Eres el ganador"));
}

TEST(OnlineResults, ThePlaceShownIsTheCharactersOwnWhicheverContactComesFirst) {
  // Offline the device owns every character, so each arrival shows its place.
  for (bool lineFirst : {true, false}) {
    SCOPED_TRACE(lineFirst ? "finish line first" : "checkpoint report first");
    // A fresh engine per order, so no arrival from the first pass is left in the second.
    Engine e(test::TestConfig());
    SceneObject& box = test::MakeObject(e, "Caja");
    SceneObject& place = test::MakeObject(e, "Puesto", Vec3(0), &box.transform());
    place.AddComponent<Text>();
    auto& m = test::MakeObject(e, "ManagerObjetos").AddComponent<ManagerWinner>();
    m.textWinner = &place;
    std::vector<SceneObject*> arrivals;
    for (int k = 1; k <= 3; ++k) {
      arrivals.push_back(&test::MakeObject(e, "P" + std::to_string(k), Vec3(0), nullptr, "Player"));
      arrivals.back()->AddComponent<NetworkView>();
    }
    for (int k = 1; k <= 3; ++k) {
      SceneObject& g = *arrivals[static_cast<std::size_t>(k - 1)];
      // Asking for the place before the arrival is reported must reserve the same place that the
      // report then shows.
      if (lineFirst) m.PlaceFor(g);
      m.countLlegadaPublic(g);
      if (!lineFirst) {
        EXPECT_EQ(m.PlaceFor(g), k) << "the line reads the same place";
      }
      EXPECT_EQ(place.GetComponent<Text>()->text, std::to_string(k));
    }
    // Three characters took three places: the two calls for one character did not advance the
    // position twice.
    EXPECT_EQ(m.position, 3);
  }
}

}  // namespace
}  // namespace pr
