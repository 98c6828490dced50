/*
 * Runs the hazards on several engines joined in one room, to check which peer acts and what the
 * others see. Each engine registers the same scene and templates, and room[0] starts as master.
 * The master spawns obstacles, which reach the other peers over the network, and lays out coins,
 * which stay on its own engine. When it leaves, its obstacles go too and the next master starts
 * its own spawn chain. Tests move the whole room forward together, except where one peer's clock
 * is stepped alone for exact timing.
 */
#include <gtest/gtest.h>

#include "hazards/ManagerMonedas.h"
#include "hazards/ManagerObstaculos.h"
#include "hazards/MovimientoObstaculos.h"
#include "hazards/ObtenerMonedas.h"
#include "match/ProfileKeys.h"
#include "match/PuntosMonedas.h"
#include "platform/character/NetworkCharacter.h"
#include "platform/store/Prefs.h"
#include "survival/CourseFixture.h"
#include "survival/OnlineRoom.h"

namespace pr {
namespace {

// A course with a networked spawner of one obstacle kind ("Roca") and five coin slots.
// With `stones`, a second kind ("Piedra") appears inside a removal zone and goes at once.
void RegisterCourseOf(Engine& e, bool stones) {
  // The flag is captured by value because the scene is built later, when a peer loads it.
  e.RegisterScene("Course", [stones](Engine& en) {
    Engine::BuildScope scope(en);
    SceneObject& holder = test::MakeObject(en, "Obstaculos");
    // This view carries the spawner's interval from the master to the other peers.
    holder.AddComponent<NetworkView>();
    auto& spawner = holder.AddComponent<ManagerObstaculos>();
    spawner.tiempo = 2.0f;
    spawner.obstaculos = {&test::MakeObject(en, "Roca", Vec3(0, 5, 0))};
    if (stones) {
      spawner.obstaculos.push_back(&test::MakeObject(en, "Piedra", Vec3(20, 5, 0)));
      // The zone stands exactly where the stone's entry does, so a stone touches it on appearing.
      test::MakeZone(en, "Fin", "Untagged", Vec3(20, 5, 0), Vec3(4, 4, 4)).gameObject().AddComponent<MovimientoObstaculos>();
    }

    SceneObject& box = test::MakeObject(en, "Monedas");
    auto& coins = test::MakeObject(en, "ManagerMonedas").AddComponent<ManagerMonedas>();
    // Three coins on five slots leave two free, so a refill can move to another slot.
    coins.CanMonedasPartida = 3;
    coins.monedaContenedor = &box;
    for (int i = 0; i < 5; ++i) {
      SceneObject& slot = test::MakeObject(en, "Slot", Vec3(3.0f * static_cast<float>(i), 0, 0), &box.transform());
      SceneObject& coin = test::MakeObject(en, "Moneda", Vec3(3.0f * static_cast<float>(i), 1, 0), &slot.transform());
      coin.AddComponent<SphereCollider>().isTrigger = true;
      coin.AddComponent<ObtenerMonedas>().manager = &coins;
    }
  });
  // Both kinds are registered whatever `stones` says; the scene's obstacles list decides which are
  // spawned.
  for (const char* kind : {"Roca", "Piedra"})
    e.RegisterTemplate(kind, [kind](Engine& en, Transform* parent) -> SceneObject& {
      SceneObject& o = en.CreateObject(kind, parent);
      o.SetTag("Obstaculo");
      o.AddComponent<NetworkView>();
      o.AddComponent<SphereCollider>().radius = 0.5f;
      // Without gravity the obstacle stays where it was spawned, although its body is not
      // kinematic.
      o.AddComponent<Rigidbody>().useGravity = false;
      return o;
    });
  e.RegisterTemplate("Rig", [](Engine& en, Transform* parent) -> SceneObject& {
    test::Rig r = test::MakeCharacter(en, "Rig", Vec3(0));
    if (parent) r.root->transform().SetParent(parent);
    // The course has no floor, so a character with gravity would fall away from the coins.
    r.locomotion->gravity = 0.0f;
    r.root->AddComponent<NetworkCharacter>();
    r.root->AddComponent<PuntosMonedas>();
    return *r.root;
  });
}

// OnlineRoom is given a function of an Engine alone, so these two fix the flag.
void RegisterCourse(Engine& e) { RegisterCourseOf(e, false); }
void RegisterCourseWithStones(Engine& e) { RegisterCourseOf(e, true); }

std::size_t Obstacles(Engine& e) { return e.FindObjectsWithTag("Obstaculo").size(); }
std::size_t CoinsShown(Engine& e) {
  std::size_t n = 0;
  e.ForEachObject([&](SceneObject& o) { n += o.name() == "Moneda" && o.activeSelf(); });
  return n;
}

TEST(OnlineHazards, OnlyTheMasterSpawnsAndLaysOutCoins) {
  test::OnlineRoom room(3, RegisterCourse);
  room.Gather("Course");
  // The interval is 2, so 5.2 seconds lies past the third spawn and well before the fourth at 7.
  room.RunFor(5.2);  // spawns at about 1, 3 and 5 seconds
  for (int i = 0; i < room.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    EXPECT_EQ(Obstacles(room[i]), 3u) << "everyone sees the master's obstacles";
    for (SceneObject* o : room[i].FindObjectsWithTag("Obstaculo"))
      EXPECT_EQ(o->GetComponent<NetworkView>()->owner(), Net(room[0]).LocalActorNumber());
    // Only the spawning peer logs the name; the others receive the obstacle without drawing one.
    EXPECT_EQ(room[i].log().HasSubstring("nombreObstaculo Roca"), i == 0);
    EXPECT_EQ(room[i].log().Has(i == 0 ? "jajajajaja plebeyos True" : "jajajajaja plebeyos False"), true);
    // Zero on the other peers shows that their managers leave the coins hidden and that the layout
    // is not sent.
    EXPECT_EQ(CoinsShown(room[i]), i == 0 ? 3u : 0u);
  }

  // The master's interval reaches the others through the spawner's stream.
  room[0].FindObjectOfType<ManagerObstaculos>()->tiempo = 3.5f;
  room.Run(10);
  // Each peer's own scene sets 2.0, so 3.5 can only have come from the master.
  EXPECT_FLOAT_EQ(room[1].FindObjectOfType<ManagerObstaculos>()->tiempo, 3.5f);
  EXPECT_FLOAT_EQ(room[2].FindObjectOfType<ManagerObstaculos>()->tiempo, 3.5f);
}

TEST(OnlineHazards, ANewMasterStartsItsOwnChain) {
  test::OnlineRoom room(2, RegisterCourse);
  room.Gather("Course");
  // Past the first spawn at 1 second and before the second at 3.
  room.RunFor(1.5);
  ASSERT_EQ(Obstacles(room[1]), 1u);
  // Stays true on a peer that is not master; its first frame as master clears it, as checked
  // below.
  EXPECT_TRUE(room[1].FindObjectOfType<ManagerObstaculos>()->primeraEntrada());

  Net(room[0]).LeaveRoom();
  room.Run();
  ASSERT_TRUE(Net(room[1]).IsMasterClient());
  EXPECT_EQ(Obstacles(room[1]), 0u) << "the leaver's obstacles went with it";
  EXPECT_FALSE(room[1].FindObjectOfType<ManagerObstaculos>()->primeraEntrada());
  const double start = room[1].time();
  // Steps this peer's engine alone, so its own clock decides the moment: nothing at 0.9 seconds,
  // one obstacle at 1.1.
  room[1].RunUntil([&] { return room[1].time() >= start + 0.9; }, 2.0);
  EXPECT_EQ(Obstacles(room[1]), 0u);
  room[1].RunUntil([&] { return room[1].time() >= start + 1.1; }, 2.0);
  EXPECT_EQ(Obstacles(room[1]), 1u) << "one second after its first frame as master";
}

TEST(OnlineHazards, AMasterThatLeavesAndComesBackLeavesOneChain) {
  test::OnlineRoom room(2, RegisterCourse);
  room.Gather("Course");
  // Stops with the old master's next spawn still pending, due at about 3 seconds.
  room.RunFor(1.5);
  Net(room[0]).LeaveRoom();
  room.RunFor(3.0);  // the old chain's next spawn falls in this time
  Net(room[0]).JoinRoom("Sala");
  room.Run(3);
  // Coming back does not return the role, so the first peer's old chain must stay silent.
  ASSERT_TRUE(Net(room[1]).IsMasterClient());
  // Counting from here leaves out whatever the new master spawned while the other was away.
  const std::size_t start = Obstacles(room[1]);
  room.RunFor(8.0);
  // 8 seconds at one per 2 seconds is 4; a surviving second chain would add about as many again.
  EXPECT_EQ(Obstacles(room[1]), start + 4) << "one every 2 seconds: the new master's chain alone";
  // The returning peer must hold both the obstacles made in its absence and those made since.
  EXPECT_EQ(Obstacles(room[0]), Obstacles(room[1]));
}

TEST(OnlineHazards, ALateJoinerGetsOnlyTheLiveObstacles) {
  test::OnlineRoom room(3, RegisterCourseWithStones);
  // Only the first two peers meet here; the third joins after stones have come and gone.
  room.Meet("Course", 2);
  room.RunFor(21.0);  // ten spawns of either kind
  const std::size_t live = Obstacles(room[0]);
  std::size_t stonesMade = 0;
  // Stones are counted from the master's log because a removed one leaves no object to count.
  for (const auto& l : room[0].log().Recent()) stonesMade += l.text == "nombreObstaculo Piedra";
  // Without a single stone the checks below would pass without testing removal.
  ASSERT_GT(stonesMade, 0u) << "the seed draws some stones";
  EXPECT_EQ(Obstacles(room[1]), live);

  Net(room[2]).JoinRoom("Sala");
  room.RunFor(0.5);
  EXPECT_EQ(Obstacles(room[2]), live) << "removed stones are not replayed";
  for (SceneObject* o : room[2].FindObjectsWithTag("Obstaculo")) EXPECT_EQ(o->name(), "Roca");
}

TEST(OnlineHazards, OnTheMasterOnlyItsOwnCharacterCollectsCoins) {
  test::OnlineRoom room(2, RegisterCourse);
  room.Gather("Course");
  // Different scores show which profile a pickup changed. They are stored before the rigs, and so
  // their PuntosMonedas, exist.
  room[0].prefs().SetInt(kKeyScore, 12);
  room[1].prefs().SetInt(kKeyScore, 40);
  // Both rigs start at negative x, clear of the coins at x = 0 to 12.
  Net(room[0]).Instantiate("Rig", Vec3(-10, 0, 5), QuatIdentity());
  Net(room[1]).Instantiate("Rig", Vec3(-14, 0, 5), QuatIdentity());
  room.RunFor(0.5);
  // Each engine holds a copy of both rigs, so the local one is picked by the ownership of its
  // view.
  auto ownRig = [](Engine& e) -> SceneObject* {
    for (PuntosMonedas* p : e.FindObjectsOfType<PuntosMonedas>())
      if (p->gameObject().GetComponent<NetworkView>()->IsMine()) return &p->gameObject();
    return nullptr;
  };
  auto shownCoin = [&]() -> SceneObject* {
    SceneObject* found = nullptr;
    room[0].ForEachObject([&](SceneObject& o) {
      if (!found && o.name() == "Moneda" && o.activeSelf()) found = &o;
    });
    return found;
  };

  // Peer 1's character walks into a coin that only the master shows.
  SceneObject* coin = shownCoin();
  ASSERT_NE(coin, nullptr);
  // The coin is at y = 1, so the character's origin goes to y = 0.1. The move is made on the
  // owner's engine and reaches the master's copy over the network.
  ownRig(room[1])->GetComponent<Locomotion>()->SetPosition(coin->transform().position() - Vec3(0, 0.9f, 0));
  room.RunFor(0.5);
  EXPECT_TRUE(coin->activeSelf()) << "another player's copy leaves it in place";
  EXPECT_EQ(room[0].prefs().GetInt(kKeyScore), 12);
  EXPECT_EQ(room[1].prefs().GetInt(kKeyScore), 40);
  // Moved off first, so that the next pickup can be credited to the master's own character.
  ownRig(room[1])->GetComponent<Locomotion>()->SetPosition(Vec3(-14, 0, 5));

  ownRig(room[0])->GetComponent<Locomotion>()->SetPosition(coin->transform().position() - Vec3(0, 0.9f, 0));
  room.RunFor(0.5);
  EXPECT_EQ(room[0].prefs().GetInt(kKeyScore), 13) << "the master's own character collects";
  // Half a second covers both the pickup and the refill, so the count is back at three, not two.
  EXPECT_EQ(CoinsShown(room[0]), 3u) << "and the slot is refilled";
}

}  // namespace
}  // namespace pr
