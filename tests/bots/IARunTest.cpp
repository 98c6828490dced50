/*
 * Exercises the bot's running task one rule at a time: the lobby wait, stepping along the route,
 * hits, falls, checkpoints and the goal. A test builds a BotCourse, adds a bot, lets the lobby end
 * where that matters, and then either lets the bot walk or reports trigger contacts through
 * test::Enter and test::Exit. The state most tests watch is indexRuta, the route cursor,
 * addRandom, the last offset drawn from 0 to 2, and Stop, which holds the bot. Rules with a random
 * part are repeated over several seeds, with the values gathered in sets or extremes that are
 * checked after the loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "BotCourse.h"

namespace pr {
namespace {

using test::BotCourse;
using test::CourseLayout;
using test::TestBot;

// Measures distance on the ground plane only, so settling or falling in y does not count as
// movement.
float Flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
Vec3 Pos(const TestBot& b) { return b.root->transform().position(); }

// Ticks until the bot is on its way (the lobby wait is over and it moved a little).
void RunUntilMoving(Engine& e, const TestBot& b) {
  // Both conditions are needed: Iniciarupdate turns true when the lobby ends, before the bot has
  // covered any ground. A failed ASSERT here returns from this helper only, not from the calling
  // test.
  const Vec3 start = Pos(b);
  ASSERT_TRUE(e.RunUntil([&] { return b.run->Iniciarupdate && Flat(Pos(b), start) > 1.0f; }, 20.0)) << "bot never set off";
}

TEST(IARun, WaitsOutTheLobbyThenHeadsForOneOfTheFirstThreeWaypoints) {
  std::set<int> firstTargets;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Engine e(test::TestConfig(seed));
    BotCourse c(e, CourseLayout{.lobbySeconds = 3});
    TestBot b = c.AddBot(2);
    const Vec3 start = Pos(b);
    // Stops just short of the 3 s lobby; the 0.2 s step further down then carries the time to 3.1
    // s, past its end.
    e.RunFor(2.9);
    EXPECT_FALSE(b.run->Iniciarupdate);
    EXPECT_TRUE(b.agent->isStopped);
    EXPECT_LT(Flat(Pos(b), start), 0.05f) << "a bot must not move during the lobby";
    // The offset is already drawn during the lobby. With the cursor still at 0, it is itself the
    // index of the first waypoint.
    const int drawn = b.run->addRandom;
    EXPECT_TRUE(e.log().Has(std::to_string(drawn) + "////////"));
    EXPECT_TRUE(e.log().Has("19Prueba////////") || e.log().Has("20Prueba////////"));
    e.RunFor(0.2);
    ASSERT_TRUE(b.run->Iniciarupdate);
    EXPECT_EQ(b.TargetWaypoint(), drawn);
    firstTargets.insert(b.TargetWaypoint());
    RunUntilMoving(e, b);
  }
  // One seed shows one draw; the twelve together must produce each of the three offsets and
  // nothing else.
  EXPECT_EQ(firstTargets, (std::set<int>{0, 1, 2}));
}

// Follows a bot along the whole route through real arrivals: the first move goes 3-5
// waypoints in, each later one 2-4 further, and past the end it shuttles among 18-20.
TEST(IARun, ArrivalsStepTheCursorAndShuttleAmongTheLastThreePastTheEnd) {
  // These sets live outside the seed loop and collect values from all the runs.
  std::set<int> firstSteps, laterSteps, lastTargets;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Engine e(test::TestConfig(seed));
    BotCourse c(e, CourseLayout{.lobbySeconds = 0});
    TestBot b = c.AddBot(4);
    const int n = static_cast<int>(c.route.size());
    int cursor = 0, moves = 0, pastEnd = 0;
    ASSERT_TRUE(e.RunUntil(
        [&] {
          if (!b.run->Iniciarupdate) return false;
          // The cursor changes when the bot arrives at a waypoint, so each difference from the
          // remembered value is one move.
          if (b.run->indexRuta != cursor) {
            const int step = b.run->indexRuta - cursor;
            (moves == 0 ? firstSteps : laterSteps).insert(step);
            // The step is a base of 3 from cursor 0, or 2 from later cursors, plus the offset just
            // drawn. Offsets 1 and then 2 would take the cursor from 0 to 4 and then to 8.
            EXPECT_EQ(step, (moves == 0 ? 3 : 2) + b.run->addRandom);
            // The cursor can jump past the last index, for example from 19 to 23 on a route of 21.
            // It then no longer names a waypoint, and the target is checked against 18 to 20
            // below.
            if (b.run->indexRuta < n) {
              EXPECT_EQ(b.TargetWaypoint(), b.run->indexRuta);
            }
            cursor = b.run->indexRuta;
            ++moves;
          }
          if (cursor >= n) {
            const int t = b.TargetWaypoint();
            EXPECT_TRUE(t >= 18 && t <= 20) << t;
            lastTargets.insert(t);
            // This counts the polls in which the line is present, not the lines themselves, so
            // only "more than zero" means anything. The final 4 in the text is the bot's id.
            pastEnd += e.log().Count(std::to_string(cursor) + "Ruta destino por llegar al punto y subrepasar el numero 19 4") > 0;
          }
          // Two different end targets show that the bot sets off again after reaching one. Because
          // the set is shared, the first seed has to supply both; later seeds may finish as soon
          // as their cursor passes the end.
          return cursor >= n && lastTargets.size() >= 2;
        },
        90.0))
        << "cursor " << cursor << " after " << moves << " moves";
    EXPECT_EQ(b.run->indexRuta, cursor) << "past the end the cursor stays";
    EXPECT_GT(pastEnd, 0);
  }
  EXPECT_EQ(firstSteps, (std::set<int>{3, 4, 5}));
  EXPECT_EQ(laterSteps, (std::set<int>{2, 3, 4}));
  EXPECT_EQ(lastTargets, (std::set<int>{18, 19, 20}));
}

// Calls NextRut directly from chosen cursors. From 16 the step of 2 to 4 still lands on 18 to 20,
// all valid; from 19 it gives 21 to 23, past the end. A cursor already at 21 or more stays as it
// is and draws no offset.
TEST(IARun, NextWaypointFromAGivenCursor) {
  const struct {
    int cursor;
    int low, high;    // the cursor afterwards
    bool pastEnd;     // the target is one of 18..20 instead of the cursor
    bool draws;       // a new offset is drawn
  } cases[] = {
      {0, 3, 5, false, true},   {1, 3, 5, false, true},   {10, 12, 14, false, true},
      {16, 18, 20, false, true}, {19, 21, 23, true, true}, {21, 21, 21, true, false}, {30, 30, 30, true, false},
  };
  for (const auto& k : cases) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE("cursor " + std::to_string(k.cursor) + " seed " + std::to_string(seed));
      Engine e(test::TestConfig(seed));
      BotCourse c(e, CourseLayout{.lobbySeconds = 0});
      TestBot b = c.AddBot(1);
      // The lobby must be over first, so that the start of the run does not overwrite the cursor
      // set next.
      e.RunFor(0.2);
      b.run->indexRuta = k.cursor;
      b.run->addRandom = 7;  // a value no draw gives
      // Emptied so that the log checks below see only what this one call writes.
      e.log().Clear();
      b.run->NextRut();
      EXPECT_GE(b.run->indexRuta, k.low);
      EXPECT_LE(b.run->indexRuta, k.high);
      EXPECT_EQ(b.run->addRandom != 7, k.draws);
      const int t = b.TargetWaypoint();
      if (k.pastEnd) {
        EXPECT_TRUE(t >= 18 && t <= 20) << t;
        EXPECT_TRUE(e.log().Has(std::to_string(b.run->indexRuta) +
                                "Ruta destino por llegar al punto y subrepasar el numero 19 1"));
      } else {
        EXPECT_EQ(t, b.run->indexRuta);
        EXPECT_TRUE(e.log().Has("21"));
        EXPECT_TRUE(e.log().Has(std::to_string(b.run->indexRuta) + "Ruta destino por llegar al punto 1"));
      }
    }
  }
}

// The hold is 2 s from the hit: at 0.5 + 1.4 = 1.9 s the bot must still stand, and at 2.1 s it
// must be free.
TEST(IARun, HammerHitHoldsTheBotForTiempoRagdoll) {
  Engine e;
  BotCourse c(e, CourseLayout{.lobbySeconds = 0, .tiempoRagdoll = 2.0f});
  // The trigger stands off to the side of the route, so the contact comes only from test::Enter.
  auto& hammer = c.AddTrigger("Mazo", "MazoGolpe", Vec3(20, 0, 0), Vec3(1));
  TestBot b = c.AddBot(0);
  RunUntilMoving(e, b);
  test::Enter(hammer, b);
  EXPECT_TRUE(b.run->Stop);
  e.RunFor(0.5);  // let it come to rest
  EXPECT_TRUE(b.agent->isStopped);
  const Vec3 held = Pos(b);
  e.RunFor(1.4);
  EXPECT_LT(Flat(Pos(b), held), 0.05f) << "a hit bot stands until tiempoRagdoll is over";
  EXPECT_TRUE(b.run->Stop);
  e.RunFor(0.2);
  EXPECT_FALSE(b.run->Stop);
  e.RunFor(1.0);
  EXPECT_GT(Flat(Pos(b), held), 1.0f) << "it walks on after the wait";
}

// The first wait ends 2 s after the first hit, the second would end at 3 s. The checks at 1.9 s
// and 2.1 s show that the second hit does not extend the hold.
TEST(IARun, OverlappingHitsEndAtTheFirstWait) {
  Engine e;
  BotCourse c(e, CourseLayout{.lobbySeconds = 0, .tiempoRagdoll = 2.0f});
  auto& hammer = c.AddTrigger("Mazo", "MazoGolpe", Vec3(20, 0, 0), Vec3(1));
  TestBot b = c.AddBot(0);
  RunUntilMoving(e, b);
  test::Enter(hammer, b);
  e.RunFor(1.0);
  test::Enter(hammer, b);  // a second hit while the first still holds the bot
  e.RunFor(0.9);
  EXPECT_TRUE(b.run->Stop);
  e.RunFor(0.2);
  EXPECT_FALSE(b.run->Stop) << "the first wait to end releases the bot";
}

// Both a finished hit and a respawn normally set the bot walking. Here they happen at 0.5 s and
// the hit's wait ends at 1 s, while the lobby lasts until 4 s.
TEST(IARun, HitOrRespawnDuringTheLobbyDoesNotReleaseTheBot) {
  Engine e;
  BotCourse c(e, CourseLayout{.lobbySeconds = 4, .tiempoRagdoll = 0.5f});
  auto& hammer = c.AddTrigger("Mazo", "MazoGolpe", Vec3(20, 0, 0), Vec3(1));
  auto& floor = c.AddTrigger("Below", "Suelo", Vec3(20, -20, 0), Vec3(1));
  TestBot b = c.AddBot(0);
  e.RunFor(0.5);
  test::Enter(hammer, b);
  test::Enter(floor, b);
  e.RunFor(1.5);
  // Read only after the respawn has moved the bot and it has settled. The comparison then covers 2
  // s to 3.5 s, still inside the lobby.
  const Vec3 p = Pos(b);
  e.RunFor(1.5);
  EXPECT_FALSE(b.run->Iniciarupdate);
  EXPECT_TRUE(b.agent->isStopped);
  EXPECT_LT(Flat(Pos(b), p), 0.05f);
}

// Every respawn moves the cursor on, also during the lobby; when that leaves no waypoint for
// the start target the bot sets off without one rather than fail.
TEST(IARun, StartTargetPastTheRouteIsLoggedNotFatal) {
  Engine e;
  BotCourse c(e, CourseLayout{.lobbySeconds = 2});
  auto& floor = c.AddTrigger("Below", "Suelo", Vec3(20, -20, 0), Vec3(1));
  TestBot b = c.AddBot(0);
  e.RunFor(0.5);
  // Each fall adds one to the cursor, so it reaches 21. Even with an offset of 0 the start target
  // is then 21, one beyond the last index.
  for (int i = 0; i < 21; ++i) test::Enter(floor, b);
  e.RunFor(2.0);
  EXPECT_TRUE(b.run->Iniciarupdate);
  EXPECT_TRUE(e.log().HasSubstring("route RutaA has no waypoint " + std::to_string(b.run->addRandom + 21)));
  e.RunFor(1.0);
  // The missing target must not end the task: the tree still reports Running a second later.
  EXPECT_EQ(b.tree->status(), TaskStatus::Running);
}

// The object's name supplies the number. After 3 and 5, crossing 3 again leaves 5 in place, and a
// name that is not a number is logged and changes nothing.
TEST(IARun, CheckpointsKeepTheHighestNumber) {
  Engine e;
  BotCourse c(e);
  auto& cp5 = c.AddTrigger("5", "CheckPoint", Vec3(30, 0, 0), Vec3(1));
  auto& cp3 = c.AddTrigger("3", "CheckPoint", Vec3(30, 0, 0), Vec3(1));
  auto& bad = c.AddTrigger("seven", "CheckPoint", Vec3(30, 0, 0), Vec3(1));
  TestBot b = c.AddBot(0);
  e.Tick();
  test::Enter(cp3, b);
  EXPECT_EQ(b.run->getNumeroRespawn(), 3);
  test::Enter(cp5, b);
  test::Enter(cp3, b);
  EXPECT_EQ(b.run->getNumeroRespawn(), 5);
  test::Enter(bad, b);
  EXPECT_EQ(b.run->getNumeroRespawn(), 5);
  EXPECT_TRUE(e.log().HasSubstring("checkpoint 'seven' is not named by a number"));
}

// Falling into (or out of) a "Suelo" volume brings the bot back at the point of its last
// checkpoint, facing as before, with the cursor one further on.
TEST(IARun, FallRespawnsAtTheLastCheckpointsPoint) {
  Engine e;
  BotCourse c(e, CourseLayout{.lobbySeconds = 0});
  auto& cp2 = c.AddTrigger("2", "CheckPoint", Vec3(30, 0, 0), Vec3(1));
  auto& fall = c.AddTrigger("Below", "Suelo", Vec3(30, -20, 0), Vec3(1));
  TestBot b = c.AddBot(3);
  RunUntilMoving(e, b);
  test::Enter(cp2, b);
  const Quat facing = b.root->transform().rotation();
  const int cursor = b.run->indexRuta;
  test::Enter(fall, b);
  EXPECT_LT(Flat(Pos(b), c.respawns[2]->position()), 1e-3f);
  const Quat after = b.root->transform().rotation();
  // The absolute dot product of two unit quaternions is 1 when they are the same rotation; abs is
  // needed because q and -q describe the same one.
  EXPECT_NEAR(std::abs(facing.x * after.x + facing.y * after.y + facing.z * after.z + facing.w * after.w), 1.0f, 1e-4f);
  // The number of the last checkpoint is handed to the spawner as the index of its respawn point.
  EXPECT_EQ(b.spawn->indexIa, 2);
  EXPECT_FALSE(b.run->Stop);
  EXPECT_FALSE(b.agent->isStopped);
  EXPECT_EQ(b.run->indexRuta, cursor + 1);
  // After a respawn the target is the cursor plus the offset, unlike after an arrival, where it is
  // the cursor itself.
  const int target = b.run->addRandom + b.run->indexRuta;
  EXPECT_EQ(b.TargetWaypoint(), target);
  EXPECT_TRUE(e.log().Has("Nueva Ruta" + std::to_string(target) + " 3 Id"));

  // Leaving the volume counts as a fall as well, so one pass through it moves the cursor on twice.
  test::Exit(fall, b);
  EXPECT_TRUE(e.log().Has("Salir del suelo subsuelico"));
  EXPECT_EQ(b.run->indexRuta, cursor + 2);
  RunUntilMoving(e, b);
}

TEST(IARun, RespawnNearTheEndKeepsThePreviousDestination) {
  Engine e;
  BotCourse c(e, CourseLayout{.lobbySeconds = 0});
  auto& fall = c.AddTrigger("Below", "Suelo", Vec3(30, -20, 0), Vec3(1));
  TestBot b = c.AddBot(0);
  RunUntilMoving(e, b);
  const Vec3 before = b.agent->destination();
  const int n = static_cast<int>(c.route.size());
  // With 21 waypoints and an offset of 1 this sets the cursor to 19. The fall raises it to 20, and
  // 20 + 1 = 21 is one past the last index, so no new destination can be set.
  b.run->indexRuta = n - b.run->addRandom - 1;  // one more step reaches the end
  e.log().Clear();
  test::Enter(fall, b);
  EXPECT_EQ(b.run->indexRuta, n - b.run->addRandom);
  EXPECT_LT(Flat(b.agent->destination(), before), 1e-4f);
  EXPECT_FALSE(e.log().HasSubstring("Nueva Ruta"));
  // The position still changes although the destination does not. No checkpoint was crossed, so
  // point 0 is used.
  EXPECT_LT(Flat(Pos(b), c.respawns[0]->position()), 1e-3f);
  RunUntilMoving(e, b);
}

// The goal stops the bot after a random 0.8-2.5 s; a later hit releases it again.
TEST(IARun, GoalStopsTheBotAfterAMoment) {
  float shortest = 10.0f, longest = 0.0f;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Engine e(test::TestConfig(seed));
    BotCourse c(e, CourseLayout{.lobbySeconds = 0, .tiempoRagdoll = 1.0f});
    auto& goal = c.AddTrigger("Meta", "winner", Vec3(30, 0, 0), Vec3(1));
    auto& hammer = c.AddTrigger("Mazo", "MazoGolpe", Vec3(20, 0, 0), Vec3(1));
    TestBot b = c.AddBot(0);
    RunUntilMoving(e, b);
    test::Enter(goal, b);
    const double t0 = e.time();
    ASSERT_TRUE(e.RunUntil([&] { return b.run->Stop; }, 3.0));
    const float waited = static_cast<float>(e.time() - t0);
    EXPECT_GE(waited, 0.8f - 1e-3f);
    // Stop is looked at once per tick, so the measured wait may exceed the drawn one by a frame of
    // 1/60 s.
    EXPECT_LE(waited, 2.5f + 1.0f / 60.0f + 1e-3f);
    shortest = std::min(shortest, waited);
    longest = std::max(longest, waited);
    // The task passes Stop on to the agent while it ticks, so one more frame is given before
    // looking at the agent.
    e.Tick();
    EXPECT_TRUE(b.agent->isStopped);
    if (seed == 1) {
      // The hit's wait of 1 s ends within the 1.1 s run and clears Stop, whichever event had set
      // it.
      test::Enter(hammer, b);
      e.RunFor(1.1);
      EXPECT_FALSE(b.run->Stop) << "a hit after the goal clears the stop again";
      EXPECT_FALSE(b.agent->isStopped);
    }
  }
  // The two bounds show that the wait really varies over its range; a fixed delay would fail one
  // of them.
  EXPECT_LT(shortest, 1.4f);
  EXPECT_GT(longest, 1.9f);
}

TEST(IARun, TickAlwaysReportsRunning) {
  Engine e;
  BotCourse c(e, CourseLayout{.lobbySeconds = 1});
  TestBot b = c.AddBot(0);
  // The loop starts inside the lobby, so waiting has to report Running just as walking does.
  for (int i = 0; i < 300; ++i) {
    e.Tick();
    ASSERT_EQ(b.tree->status(), TaskStatus::Running) << "frame " << i;
  }
  // Called directly, with no tick before the check: StopIA itself halts the agent.
  b.run->StopIA();
  EXPECT_TRUE(b.agent->isStopped);
  EXPECT_TRUE(e.log().Has("parado"));
}

}  // namespace
}  // namespace pr
