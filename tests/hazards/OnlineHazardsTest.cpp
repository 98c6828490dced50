#include <gtest/gtest.h>

#include "hazards/ManagerMonedas.h"
#include "hazards/ManagerObstaculos.h"
#include "hazards/ObtenerMonedas.h"
#include "survival/CourseFixture.h"
#include "survival/OnlineRoom.h"

namespace pr {
namespace {

// A course with a networked spawner of one obstacle kind ("Roca") and five coin slots.
void RegisterCourse(Engine& e) {
  e.RegisterScene("Course", [](Engine& en) {
    Engine::BuildScope scope(en);
    SceneObject& holder = test::MakeObject(en, "Obstaculos");
    holder.AddComponent<NetworkView>();
    auto& spawner = holder.AddComponent<ManagerObstaculos>();
    spawner.tiempo = 2.0f;
    spawner.obstaculos = {&test::MakeObject(en, "Roca", Vec3(0, 5, 0))};

    SceneObject& box = test::MakeObject(en, "Monedas");
    auto& coins = test::MakeObject(en, "ManagerMonedas").AddComponent<ManagerMonedas>();
    coins.CanMonedasPartida = 3;
    coins.monedaContenedor = &box;
    for (int i = 0; i < 5; ++i) {
      SceneObject& slot = test::MakeObject(en, "Slot", Vec3(3.0f * static_cast<float>(i), 0, 0), &box.transform());
      SceneObject& coin = test::MakeObject(en, "Moneda", Vec3(3.0f * static_cast<float>(i), 1, 0), &slot.transform());
      coin.AddComponent<SphereCollider>().isTrigger = true;
      coin.AddComponent<ObtenerMonedas>().manager = &coins;
    }
  });
  e.RegisterTemplate("Roca", [](Engine& en, Transform* parent) -> SceneObject& {
    SceneObject& o = en.CreateObject("Roca", parent);
    o.SetTag("Obstaculo");
    o.AddComponent<NetworkView>();
    return o;
  });
}

std::size_t Obstacles(Engine& e) { return e.FindObjectsWithTag("Obstaculo").size(); }
std::size_t CoinsShown(Engine& e) {
  std::size_t n = 0;
  e.ForEachObject([&](SceneObject& o) { n += o.name() == "Moneda" && o.activeSelf(); });
  return n;
}

TEST(OnlineHazards, OnlyTheMasterSpawnsAndLaysOutCoins) {
  test::OnlineRoom room(3, RegisterCourse);
  room.Gather("Course");
  room.RunFor(5.2);  // spawns at about 1, 3 and 5 seconds
  for (int i = 0; i < room.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    EXPECT_EQ(Obstacles(room[i]), 3u) << "everyone sees the master's obstacles";
    for (SceneObject* o : room[i].FindObjectsWithTag("Obstaculo"))
      EXPECT_EQ(o->GetComponent<NetworkView>()->owner(), Net(room[0]).LocalActorNumber());
    EXPECT_EQ(room[i].log().HasSubstring("nombreObstaculo Roca"), i == 0);
    EXPECT_EQ(room[i].log().Has(i == 0 ? "jajajajaja plebeyos True" : "jajajajaja plebeyos False"), true);
    EXPECT_EQ(CoinsShown(room[i]), i == 0 ? 3u : 0u);
  }

  // The master's interval reaches the others through the spawner's stream.
  room[0].FindObjectOfType<ManagerObstaculos>()->tiempo = 3.5f;
  room.Run(10);
  EXPECT_FLOAT_EQ(room[1].FindObjectOfType<ManagerObstaculos>()->tiempo, 3.5f);
  EXPECT_FLOAT_EQ(room[2].FindObjectOfType<ManagerObstaculos>()->tiempo, 3.5f);
}

TEST(OnlineHazards, ANewMasterStartsItsOwnChain) {
  test::OnlineRoom room(2, RegisterCourse);
  room.Gather("Course");
  room.RunFor(1.5);
  ASSERT_EQ(Obstacles(room[1]), 1u);
  EXPECT_TRUE(room[1].FindObjectOfType<ManagerObstaculos>()->primeraEntrada());

  Net(room[0]).LeaveRoom();
  room.Run();
  ASSERT_TRUE(Net(room[1]).IsMasterClient());
  EXPECT_EQ(Obstacles(room[1]), 0u) << "the leaver's obstacles went with it";
  EXPECT_FALSE(room[1].FindObjectOfType<ManagerObstaculos>()->primeraEntrada());
  const double start = room[1].time();
  room[1].RunUntil([&] { return room[1].time() >= start + 0.9; }, 2.0);
  EXPECT_EQ(Obstacles(room[1]), 0u);
  room[1].RunUntil([&] { return room[1].time() >= start + 1.1; }, 2.0);
  EXPECT_EQ(Obstacles(room[1]), 1u) << "one second after its first frame as master";
}

}  // namespace
}  // namespace pr
