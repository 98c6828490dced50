/*
 * Runs whole races on a course built in code, with bots that touch real trigger volumes instead of
 * being handed events. The first scenario wires up the results objects and a finish line that
 * lists arrivals, then waits until six bots are on that list and checks that they come to rest.
 * The second uses a single bot and moves it off the floor once, to show that falling, respawning
 * and finishing work in sequence. Both depend on BotCourse for the route, the clock, the record
 * and the respawn points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BotCourse.h"
#include "bots/ManagerBots.h"
#include "race/Contador.h"
#include "race/ManagerWinnerOffline.h"
#include "race/PositionsTable.h"

namespace pr {
namespace {

using test::BotCourse;
using test::CourseLayout;
using test::MakeObject;
using test::TestBot;

Vec3 Pos(const TestBot& b) { return b.root->transform().position(); }

// Six bots race a small course with real triggers: they wait out the lobby, cross both
// checkpoints and all reach the finish line well within the race time, then stand.
TEST(BotCourseScenario, SixBotsReachTheFinishWithinTheRaceTime) {
  Engine e(test::TestConfig(7));
  BotCourse c(e, CourseLayout{.waypoints = 21, .spacing = 4.0f, .lobbySeconds = 5, .respawnPoints = 3});
  const float wide = 16.0f;
  c.AddTrigger("1", "CheckPoint", Vec3(0, 1, 30), Vec3(wide, 4, 1));
  c.AddTrigger("2", "CheckPoint", Vec3(0, 1, 55), Vec3(wide, 4, 1));
  // This volume fills y = -7 to -5 below the course, so only a bot that leaves the floor can touch
  // it.
  c.AddTrigger("Abismo", "Suelo", Vec3(0, -6, 40), Vec3(200, 2, 300));
  // The finish is centred on waypoint 18. Past the end of the route a bot's targets are waypoints
  // 18 to 20, so it has to enter this volume.
  BoxCollider& finish = c.AddTrigger("Meta", "winner", Vec3(0, 1, c.Waypoint(18).z), Vec3(wide, 4, 2));

  ManagerWinnerOffline* results = nullptr;
  Contador* line = nullptr;
  {
    // The results objects and the references among them are completed inside one build scope,
    // which closes before the roster and the bots are added.
    Engine::BuildScope scope(e);
    SceneObject& managerObj = MakeObject(e, "ManagerObjects");
    results = &managerObj.AddComponent<ManagerWinnerOffline>();
    results->time = *c.clock;
    // Each of the five fields gets its own panel object under the manager.
    for (auto* field : {&results->panelGanador, &results->winnerPanel, &results->loserPanel, &results->textLoser,
                        &results->salidaX})
      *field = MakeObject(e, "Panel", Vec3(0), &managerObj.transform());
    SceneObject& box = MakeObject(e, "WinnerBox", Vec3(0), &managerObj.transform());
    SceneObject& text = MakeObject(e, "WinnerText", Vec3(0), &box.transform());
    text.AddComponent<Text>();
    results->textWinner = text;
    auto& table = MakeObject(e, "Tabla").AddComponent<PositionsTable>();
    table.panelPositionsTable = MakeObject(e, "TablaPanel");
    // The arrival list lives on the finish trigger's own object.
    line = &finish.gameObject().AddComponent<Contador>();
    line->scManagerWinnerOffline = *results;
    line->posiciones = table;
  }
  // This is the first course of the match, for which the roster removes nobody, so all six bots
  // can be expected at the finish.
  auto& roster = MakeObject(e, "Bots").AddComponent<ManagerBots>();
  std::vector<TestBot> bots;
  for (int id = 0; id < 6; ++id) {
    bots.push_back(c.AddBot(id));
    roster.bots.emplace_back(*bots.back().root);
  }

  // The limit is the 5 s lobby plus 150 s of racing.
  const bool allIn = e.RunUntil([&] { return line->lleguoLista.size() == 6; }, 5.0 + 150.0);
  ASSERT_TRUE(allIn) << line->lleguoLista.size() << " of 6 bots reached the finish by " << e.time() << " s";
  EXPECT_TRUE(c.clock->GetFinLoby());
  EXPECT_FALSE(c.clock->GetM() == 0 && c.clock->GetS() == 0) << "the race time ran out first";
  EXPECT_EQ(c.record->getContadorDeMapas(), 1);
  for (const TestBot& b : bots) {
    SCOPED_TRACE(b.root->name());
    // The number kept is that of the highest checkpoint crossed, not how many were crossed.
    EXPECT_EQ(b.run->getNumeroRespawn(), 2) << "crossed both checkpoints";
    EXPECT_EQ(b.root->FindChild("nombre")->GetComponent<TextMesh>()->text, c.record->nombresGuardaPartida[b.skin->IdBot]);
  }
  // A bot stops at most about 2.5 s after touching the goal, so 3 s is enough even for the last
  // arrival.
  e.RunFor(3.0);
  for (const TestBot& b : bots) {
    EXPECT_TRUE(b.run->Stop) << b.root->name() << " stands after the goal";
    EXPECT_TRUE(b.agent->isStopped);
  }
  EXPECT_EQ(e.log().Count("Salir del suelo subsuelico"), 0u) << "nobody fell on a flat course";
}

// A bot knocked off the course falls into the "Suelo" volume below it, comes back at the
// respawn point of the last checkpoint it crossed and still reaches the goal.
TEST(BotCourseScenario, FallenBotComesBackAtItsCheckpointAndFinishes) {
  Engine e(test::TestConfig(3));
  BotCourse c(e, CourseLayout{.waypoints = 21, .spacing = 4.0f, .lobbySeconds = 1, .respawnPoints = 2});
  c.AddTrigger("1", "CheckPoint", Vec3(0, 1, 15), Vec3(16, 4, 1));
  // The volume is 200 m wide, so it also lies under x = 30, where the bot is dropped. Its top is
  // at y = -7.
  c.AddTrigger("Abismo", "Suelo", Vec3(0, -8, 40), Vec3(200, 2, 300));
  c.AddTrigger("Meta", "winner", Vec3(0, 1, c.Waypoint(18).z), Vec3(16, 4, 2));
  TestBot b = c.AddBot(1);
  ASSERT_TRUE(e.RunUntil([&] { return b.run->getNumeroRespawn() == 1; }, 30.0)) << "checkpoint 1 never crossed";
  e.RunFor(0.5);
  // A respawn moves the cursor on by one, so a higher value after the throw shows that the fall
  // was handled.
  const int cursor = b.run->indexRuta;
  b.loc->SetPosition(Vec3(30, 2, 25));  // thrown clear of the 16 m wide floor
  ASSERT_TRUE(e.RunUntil([&] { return b.run->indexRuta > cursor; }, 10.0)) << "the fall was never noticed";
  // Respawn points are indexed by checkpoint number. Height is left out here and checked
  // separately below.
  EXPECT_LT(std::hypot(Pos(b).x - c.respawns[1]->position().x, Pos(b).z - c.respawns[1]->position().z), 0.5f)
      << "back at the point of checkpoint 1";
  EXPECT_GT(Pos(b).y, -1.0f);
  ASSERT_TRUE(e.RunUntil([&] { return b.run->Stop; }, 60.0)) << "never stopped at the goal";
  // The goal is centred on waypoint 18, so a bot that stopped there must be past waypoint 17.
  EXPECT_GT(Pos(b).z, c.Waypoint(17).z);
}

}  // namespace
}  // namespace pr
