// A whole online course on the shipped content: four devices in one room on the in-process
// room server, each flown, dropped and raced by the online autopilot the way a player would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "app/AllTypes.h"
#include "app/online/OnlineAutopilot.h"
#include "dropplane/AvionScript.h"
#include "dropplane/MoverDispositivo.h"
#include "dropplane/OwnCharacter.h"
#include "lobby/MenuManager.h"
#include "platform/character/Health.h"
#include "platform/character/Locomotion.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "platform/net/LoopbackHub.h"
#include "platform/net/LoopbackNetwork.h"
#include "platform/net/NetworkView.h"
#include "platform/store/Prefs.h"
#include "race/ManagerWinner.h"
#include "race/TimePlay.h"
#include "scenarios/OnlineRoom.h"

namespace pr {
namespace {

using OnlineCourse = test::OnlineRoom;

ManagerWinner* Manager(Engine& e) {
  SceneObject* o = e.FindObject("ManagerObjetos");
  return o ? o->GetComponent<ManagerWinner>() : nullptr;
}
SceneObject* Own(Engine& e) { return FindOwnCharacter(e); }
// The place this peer shows its player: the result panel's place text.
int PlaceShown(Engine& e) {
  ManagerWinner* m = Manager(e);
  if (!m || !m->panelGanador->activeInHierarchy() || !m->textWinner->activeInHierarchy()) return 0;
  return std::atoi(m->textWinner->GetComponent<Text>()->text.c_str());
}

TEST(OnlineCourseScenario, FourPlayersFlyLandAndRaceDemoRoomToTheirResults) {
  OnlineCourse room(4);
  for (int i = 0; i < room.size(); ++i) ASSERT_TRUE(room[i].LoadSceneNow("InicioPedestal2")) << i;
  // The first player's quick play makes the room and loads "DemoRoom"; the others follow it.
  // Players only: the room it makes adds no bots.
  room[0].FindObjectOfType<MenuManager>()->bots = 0;
  room[0].FindObjectOfType<MenuManager>()->Connect();
  ASSERT_TRUE(room.RunUntil([&] { return room[0].sceneName() == "DemoRoom"; }, 5));
  for (int i = 1; i < room.size(); ++i) room[i].FindObjectOfType<MenuManager>()->Connect();
  ASSERT_TRUE(room.RunUntil([&] { return room.All([](Engine& e) { return e.sceneName() == "DemoRoom"; }); }, 5));
  // Every peer sees every rig (root and hitbox tagged "Player"), its own waiting aboard.
  ASSERT_TRUE(room.RunUntil([&] {
    return room.All([](Engine& e) { return Own(e) && e.FindObjectsWithTag("Player").size() == 8u; });
  }, 3));
  for (int i = 0; i < room.size(); ++i) EXPECT_LT(Own(room[i])->transform().position().y, -100.0f) << i;

  // The lobby ends: every character has come down and the room is closed and hidden.
  ASSERT_TRUE(room.RunUntil([&] { return room.All([](Engine& e) { return Manager(e)->time->GetFinLoby(); }); }, 25));
  for (int i = 0; i < room.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    const Room* r = Net(room[i]).CurrentRoom();
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->isOpen());
    EXPECT_FALSE(r->isVisible());
    EXPECT_EQ(r->maxPlayers(), 4);
    SceneObject* own = Own(room[i]);
    EXPECT_GT(own->transform().position().y, -5.0f) << "landed";
    EXPECT_EQ(own->GetComponentInChildren<MoverDispositivo>(true), nullptr) << "the fall device is gone";
    EXPECT_FALSE(own->GetComponent<Health>()->invincible) << "the landing protection is over";
    EXPECT_TRUE(own->GetComponent<Health>()->IsAlive());
    EXPECT_EQ(room.peers[static_cast<std::size_t>(i)].pilot->jumped(), i % 2 == 0) << "jumped or was dropped";
  }

  // The race: every player reaches its result panel.
  ASSERT_TRUE(room.RunUntil([&] { return room.All([](Engine& e) { return PlaceShown(e) > 0; }); }, 150))
      << [&] {
           std::string why;
           for (int i = 0; i < room.size(); ++i) {
             const Vec3 p = Own(room[i])->transform().position();
             why += "\npeer " + std::to_string(i) + ": place " + std::to_string(PlaceShown(room[i])) + " at " +
                    std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ", " +
                    room.peers[static_cast<std::size_t>(i)].pilot->phaseName() + " " +
                    room.peers[static_cast<std::size_t>(i)].pilot->target();
             for (const LogLine& l : room[i].log().Recent())
               if (l.level == LogLevel::Error) why += "\n  " + l.text;
           }
           return why;
         }();
  room.RunUntil([&] { return room.All([](Engine& e) { return Manager(e)->ordenLlegada.size() == 4u; }); }, 3);
  // One order for the room, however close the finish: places 1 to 4, each shown once.
  std::set<int> places;
  for (int i = 0; i < room.size(); ++i) {
    EXPECT_EQ(Manager(room[i])->order(), Manager(room[0])->order()) << "peer " << i;
    places.insert(PlaceShown(room[i]));
  }
  EXPECT_EQ(places, (std::set<int>{1, 2, 3, 4}));
  for (int i = 0; i < room.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    Engine& e = room[i];
    ManagerWinner& m = *Manager(e);
    ASSERT_EQ(m.ordenLlegada.size(), 4u) << "every arrival seen";
    const int ownView = Own(e)->GetComponent<NetworkView>()->viewID;
    ASSERT_TRUE(m.ordenLlegada.count(ownView));
    // The record's first number is 10 per arrival this peer had seen up to this one.
    const int order = std::atoi(m.ordenLlegada.at(ownView).c_str()) / 10;
    EXPECT_EQ(PlaceShown(e), order) << "the place shown is the own arrival's";
    EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 100 - 10 * (order - 1));
    EXPECT_EQ(e.log().ErrorCount(), 0u);
    for (const LogLine& l : e.log().Recent()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
  }
}

TEST(OnlineCourseScenario, EveryPeerRacesThroughTheMastersBarrelsAndFallenOnesGo) {
  OnlineCourse room(3);
  for (int i = 0; i < room.size(); ++i) {
    Net(room[i]).automaticallySyncScene = true;
    Net(room[i]).ConnectUsingSettings();
  }
  room.Frame();
  Net(room[0]).CreateRoom("Barriles", {});
  room.Frame();
  for (int i = 1; i < room.size(); ++i) Net(room[i]).JoinRoom("Barriles");
  room.Frame();
  Net(room[0]).LoadLevel("DemoRoom 3");
  auto barrels = [](Engine& e) {
    std::vector<SceneObject*> out;
    for (SceneObject* o : e.FindObjectsWithTag("Obstaculo"))
      if (o->GetComponent<NetworkView>()) out.push_back(o);
    return out;
  };
  const int master = Net(room[0]).LocalActorNumber();
  ASSERT_TRUE(room.RunUntil([&] {
    return room.All([&](Engine& e) { return barrels(e).size() >= 3u; });
  }, 20));
  for (int i = 0; i < room.size(); ++i)
    for (SceneObject* b : barrels(room[i])) EXPECT_EQ(b->GetComponent<NetworkView>()->owner(), master) << i;
  EXPECT_FALSE(room.hub->Logged("views are needed"));

  // One rolls off the course: its owner removes it from the room.
  SceneObject* lost = barrels(room[0]).front();
  const int id = lost->GetComponent<NetworkView>()->viewID;
  lost->transform().SetPosition(Vec3(0, -200, 0));
  room.Frame();
  room.Frame();
  for (int i = 0; i < room.size(); ++i) EXPECT_EQ(Net(room[i]).FindView(id), nullptr) << i;
}

// The landing field of the shipped online courses: 44 x 44 around the map centre.
bool OnTheField(Engine& e, const Vec3& p) {
  const Vec3 centre = e.FindObject("CentroMapa")->transform().position();
  return std::abs(p.x - centre.x) <= 22.0f && std::abs(p.z - centre.z) <= 22.0f && p.y > -2.0f && p.y < 3.0f;
}

TEST(OnlineCourseScenario, ALateJoinerLandsOnTheFieldAndARunnerOffComesBack) {
  OnlineCourse room(4);
  for (int i = 0; i < room.size(); ++i) ASSERT_TRUE(room[i].LoadSceneNow("InicioPedestal2")) << i;
  room[0].FindObjectOfType<MenuManager>()->Connect();
  ASSERT_TRUE(room.RunUntil([&] { return room[0].sceneName() == "DemoRoom"; }, 5));
  for (int i = 1; i < 3; ++i) room[i].FindObjectOfType<MenuManager>()->Connect();
  auto planePast = [](Engine& e) {
    auto* plane = e.sceneName() == "DemoRoom" ? e.FindObjectOfType<AvionScript>() : nullptr;
    return plane && plane->destroy();
  };
  ASSERT_TRUE(room.RunUntil([&] { return planePast(room[0]); }, 25));
  ASSERT_FALSE(Manager(room[0])->time->GetFinLoby()) << "the room is still open";
  // The fourth player comes in after the plane has crossed the zone.
  room[3].FindObjectOfType<MenuManager>()->Connect();
  ASSERT_TRUE(room.RunUntil([&] { return room[3].sceneName() == "DemoRoom" && Own(room[3]); }, 5));
  ASSERT_TRUE(room.RunUntil([&] { return Manager(room[0])->time->GetFinLoby(); }, 20));
  ASSERT_TRUE(room.RunUntil([&] { return OnTheField(room[3], Own(room[3])->transform().position()); }, 20))
      << "the late joiner is at " << Own(room[3])->transform().position().x << ","
      << Own(room[3])->transform().position().y << "," << Own(room[3])->transform().position().z;

  // A player runs off the side of the field: it falls past the fall limit and comes back.
  SceneObject& runner = *Own(room[1]);
  const Vec3 back = room[1].FindObject("Respawn0")->transform().position();
  runner.GetComponent<Locomotion>()->SetPosition(Vec3(60, 1, runner.transform().position().z));
  bool fell = false;
  ASSERT_TRUE(room.RunUntil([&] {
    const Vec3 p = runner.transform().position();
    fell = fell || p.y < -50.0f;
    return fell && glm::distance(p, back) < 3.0f;
  }, 15)) << "fell " << fell << ", at " << runner.transform().position().y;
  EXPECT_TRUE(runner.GetComponent<Health>()->IsAlive());
}

}  // namespace
}  // namespace pr
