/*
 * Drives agents over small scenes of blocks and checks where their characters end up, what the
 * agents report on the way and what reaches the log. A test that sends an agent builds its scene
 * in a fresh Engine, runs it at least once and only then calls SetDestination; after that the
 * engine steps until a predicate holds or a time limit passes. Several predicates do double duty:
 * they end the run and also sample positions on the way, such as the closest approach of two
 * agents. The settings test near the end runs no simulation and calls the type's validator
 * directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "NavTestSupport.h"
#include "platform/character/Locomotion.h"
#include "platform/nav/NavAgent.h"
#include "platform/nav/NavMeshModifier.h"
#include "platform/nav/NavSystem.h"
#include "platform/nav/OffMeshLink.h"
#include "platform/physics/Collider.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

using navtest::AddBlock;
using navtest::AddRig;
using navtest::Rig;

// Leaves out y, so the height at which a character's root rides never counts as distance from a
// goal.
float Flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The comparison adds 0 or 1 for each line, so a line that holds the part twice still counts once.
std::size_t LinesContaining(Engine& e, const std::string& part) {
  std::size_t n = 0;
  for (const LogLine& l : e.log().Recent()) n += l.text.find(part) != std::string::npos;
  return n;
}

// Means something only after an accepted SetDestination: an agent without a destination is not
// pending and has 0 left, so it would count as arrived too. Tests with several agents pass a wider
// margin, since neighbours can keep each other slightly off the exact spot.
bool Arrived(const NavAgent& a, float within = 0.2f) { return !a.pathPending() && a.remainingDistance() <= within; }

// A 30 x 30 floor with a wall across the middle, open for z > 6.
void WalledFloor(Engine& e) {
  AddBlock(e, "Floor", Vec3(0, 0, 0), Vec3(30, 1, 30));
  AddBlock(e, "Wall", Vec3(0, 2, -4.5f), Vec3(1, 2, 21));
}

TEST(NavAgent, FollowsThePathAroundAWallAndReportsArrival) {
  Engine e(test::TestConfig());
  WalledFloor(e);
  Rig r = AddRig(e, "Bot", Vec3(-10, 0, 0));
  r.agent->speed = 8.0f;
  e.Tick();
  const Vec3 goal(10, 0, 0);
  EXPECT_EQ(r.agent->remainingDistance(), 0.0f);  // no destination yet
  ASSERT_TRUE(r.agent->SetDestination(goal));
  // The way is not known yet when SetDestination returns. Until it is, the distance is infinite
  // rather than 0, so code that looks at the distance alone cannot take a fresh order for an
  // arrival.
  EXPECT_TRUE(r.agent->pathPending());
  EXPECT_TRUE(std::isinf(r.agent->remainingDistance()));
  float firstKnown = -1.0f;
  bool crossedWall = false;
  const bool arrived = e.RunUntil(
      [&] {
        const Vec3 p = r.root->transform().position();
        // The wall reaches 0.5 m to each side of x = 0. A capsule of radius 0.4 that stays outside
        // it keeps its centre 0.9 m away, so 0.8 leaves 0.1 m of slack. The z limit of 5.5 stops
        // short of the wall's end at 6 so that a tight turn round the corner is not counted as a
        // crossing.
        if (std::abs(p.x) < 0.5f + 0.3f && p.z < 5.5f) crossedWall = true;
        // Taken once, on the first check after the path is known, while nearly the whole way is
        // still ahead; -1 marks it as not yet taken.
        if (firstKnown < 0.0f && !r.agent->pathPending()) firstKnown = r.agent->remainingDistance();
        return Arrived(*r.agent);
      },
      20.0);
  ASSERT_TRUE(arrived) << "at " << LogText(r.root->transform().position());
  EXPECT_FALSE(crossedWall);
  // Even a path that touches the wall's corners at (-0.5, 6) and (0.5, 6) is about 11.2 + 1 + 11.2
  // = 23.5 m, so a result below 23 would mean a distance measured through the wall.
  EXPECT_GT(firstKnown, 20.0f + 3.0f);  // round the wall, longer than the straight 20 m
  EXPECT_LT(Flat(r.root->transform().position(), goal), 0.3f);
  EXPECT_FLOAT_EQ(r.loco->speed, 8.0f);  // the agent's speed is the character's
  EXPECT_EQ(e.log().ErrorCount(), 0u);
}

// Round a corner and along to the end of the path, then no nearer than about its stopping
// distance.
TEST(NavAgent, StopsSteeringAtItsStoppingDistance) {
  Engine e(test::TestConfig());
  WalledFloor(e);
  Rig r = AddRig(e, "Bot", Vec3(-10, 0, 0));
  r.agent->speed = 6.0f;
  r.agent->stoppingDistance = 3.0f;
  e.Tick();
  const Vec3 goal(10, 0, 0);
  ASSERT_TRUE(r.agent->SetDestination(goal));
  float nearest = 1e9f;
  // The predicate never returns true, so the full 12 seconds run. The way to the stopping point
  // takes about 4 seconds at speed 6, and the rest of the time would show an agent that creeps
  // closer or drifts off again.
  e.RunUntil(
      [&] {
        nearest = std::min(nearest, Flat(r.root->transform().position(), goal));
        return false;
      },
      12.0);
  EXPECT_GT(nearest, 2.0f);
  EXPECT_LT(nearest, 3.5f);
  EXPECT_LT(Flat(r.root->transform().position(), goal), 3.5f);
  EXPECT_LT(glm::length(r.agent->desiredVelocity()), 1e-4f);
}

TEST(NavAgent, StoppedFlagHoldsTheCharacterAndKeepsThePath) {
  Engine e(test::TestConfig());
  AddBlock(e, "Floor", Vec3(0, 0, 0), Vec3(40, 1, 10));
  Rig r = AddRig(e, "Bot", Vec3(-15, 0, 0));
  e.Tick();
  ASSERT_TRUE(r.agent->SetDestination(Vec3(15, 0, 0)));
  e.RunFor(1.0);
  r.agent->isStopped = true;
  e.RunFor(0.5);  // let it come to rest
  const Vec3 held = r.root->transform().position();
  e.RunFor(1.0);
  EXPECT_LT(Flat(r.root->transform().position(), held), 0.05f);
  EXPECT_TRUE(r.agent->hasPath());
  // The whole way is 30 m, and the agent must still report what is left of it while it stands.
  // Clearing the flag below then has to be enough to go on, without a second SetDestination.
  EXPECT_GT(r.agent->remainingDistance(), 10.0f);
  r.agent->isStopped = false;
  EXPECT_TRUE(e.RunUntil([&] { return Arrived(*r.agent); }, 10.0));

  ASSERT_TRUE(r.agent->SetDestination(Vec3(-15, 0, 0)));
  e.RunFor(0.5);
  r.agent->ResetPath();  // forgets the way: stands and reports nothing left
  EXPECT_FALSE(r.agent->hasPath());
  EXPECT_EQ(r.agent->remainingDistance(), 0.0f);
  // The character may still be moving when the path is dropped, so it gets half a second to brake
  // before its resting place is noted.
  e.RunFor(0.5);
  const Vec3 rest = r.root->transform().position();
  e.RunFor(1.0);
  EXPECT_LT(Flat(r.root->transform().position(), rest), 0.05f);
}

TEST(NavAgent, AgentsSteerAroundEachOther) {
  Engine e(test::TestConfig());
  AddBlock(e, "Corridor", Vec3(0, 0, 0), Vec3(30, 1, 5));
  Rig a = AddRig(e, "A", Vec3(-10, 0, 0));
  Rig b = AddRig(e, "B", Vec3(10, 0, 0));
  e.Tick();
  ASSERT_TRUE(a.agent->SetDestination(Vec3(10, 0, 0)));
  ASSERT_TRUE(b.agent->SetDestination(Vec3(-10, 0, 0)));
  float closest = 100.0f;
  const bool both = e.RunUntil(
      [&] {
        closest = std::min(closest, Flat(a.root->transform().position(), b.root->transform().position()));
        return Arrived(*a.agent, 0.3f) && Arrived(*b.agent, 0.3f);
      },
      20.0);
  EXPECT_TRUE(both) << LogText(a.root->transform().position()) << " " << LogText(b.root->transform().position());
  // Touching capsules would have their centres 0.8 m apart; the limit is 0.1 m lower to allow for
  // a brush in passing. Without avoidance the two would meet near x = 0, as both start and end on
  // z = 0.
  EXPECT_GT(closest, 0.7f);  // two radii of 0.4, head-on on one line
}

// A held agent (stopped, nowhere to go) sits out the crowd's steering, but the others still
// see it where its character stands, also after it has been moved, and it sets off when sent.
TEST(NavAgent, HeldAgentsStandInTheWayAndSetOffWhenSent) {
  Engine e(test::TestConfig());
  AddBlock(e, "Corridor", Vec3(0, 0, 0), Vec3(30, 1, 8));
  Rig held = AddRig(e, "Held", Vec3(0, 0, 0));
  Rig walker = AddRig(e, "Walker", Vec3(-10, 0, 0));
  held.agent->isStopped = true;
  e.Tick();
  // The walker's closest approach; the capsules (0.4 each) would touch at 0.8.
  auto pass = [&](Vec3 to) {
    EXPECT_TRUE(walker.agent->SetDestination(to));
    float closest = 100.0f;
    const bool arrived = e.RunUntil(
        [&] {
          closest = std::min(closest, Flat(walker.root->transform().position(), held.root->transform().position()));
          return Arrived(*walker.agent, 0.3f);
        },
        15.0);
    EXPECT_TRUE(arrived) << "walker at " << LogText(walker.root->transform().position());
    return closest;
  };
  EXPECT_GT(pass(Vec3(10, 0, 0)), 1.0f);
  held.loco->SetPosition(Vec3(4, 0, 0));  // pushed along while held
  // The way back runs along the same line, now with the held agent at x = 4. Had the others kept
  // seeing it at x = 0, the walker would go straight through its new place and the closest
  // approach would fall near 0.
  EXPECT_GT(pass(Vec3(-10, 0, 0)), 1.0f);
  EXPECT_LT(Flat(held.root->transform().position(), Vec3(4, 0, 0)), 0.05f);  // never steered
  held.agent->isStopped = false;
  ASSERT_TRUE(held.agent->SetDestination(Vec3(12, 0, -2)));
  EXPECT_TRUE(e.RunUntil([&] { return Arrived(*held.agent); }, 10.0));
  EXPECT_EQ(e.log().ErrorCount(), 0u);
}

TEST(NavAgent, MoreAgentsThanTheCrowdFirstHoldsAllArrive) {
  Engine e(test::TestConfig());
  AddBlock(e, "Floor", Vec3(0, 0, 0), Vec3(30, 1, 90));
  std::vector<Rig> rigs;
  for (int i = 0; i < 40; ++i) {
    // The rows run from z = -40 to z = 38, 2 m apart, inside a floor that ends at 45 on both
    // sides. Each bot walks 20 m along x in its own lane, so a bot that fails to arrive points to
    // the growth of the crowd rather than to crowding.
    rigs.push_back(AddRig(e, "Bot" + std::to_string(i), Vec3(-10, 0, -40.0f + 2.0f * i)));
    if (i == 9) e.RunFor(0.1);  // the crowd is made for the first ten, then has to grow
  }
  e.Tick();
  for (Rig& r : rigs) ASSERT_TRUE(r.agent->SetDestination(r.root->transform().position() + Vec3(20, 0, 0)));
  EXPECT_TRUE(e.RunUntil(
      [&] { return std::all_of(rigs.begin(), rigs.end(), [](const Rig& r) { return Arrived(*r.agent, 0.3f); }); }, 15.0));
  EXPECT_EQ(e.log().ErrorCount(), 0u);
}

TEST(NavAgent, RecoversAfterBeingPlacedOrThrownElsewhere) {
  struct Case {
    const char* what;
    Vec3 placeAt;
    bool warp;  // through the agent rather than the character
  };
  const Case cases[] = {
      {"respawn on the mesh", Vec3(-12, 0, 8), false},
      {"thrown into the air", Vec3(2, 6, -6), false},
      {"placed back where it was", Vec3(-8, 0, 0), false},
      {"warped", Vec3(-12, 0, 8), true},
  };
  // The destination is set once, before the character is moved, and never again: the agent has to
  // notice that it is elsewhere and find a new way by itself. By then it has been walking for 0.7
  // seconds, so a path is already in use.
  for (const Case& c : cases) {
    Engine e(test::TestConfig());
    WalledFloor(e);
    Rig r = AddRig(e, "Bot", Vec3(-10, 0, 0));
    e.Tick();
    const Vec3 goal(10, 0, 0);
    ASSERT_TRUE(r.agent->SetDestination(goal));
    e.RunFor(0.7);
    if (c.warp)
      r.agent->Warp(c.placeAt);
    else
      r.loco->SetPosition(c.placeAt);
    // Checked before the next tick, so the move must take effect at once and not be undone by the
    // steering.
    EXPECT_LT(Flat(r.root->transform().position(), c.placeAt), 0.01f) << c.what;
    e.Tick();
    EXPECT_TRUE(e.RunUntil([&] { return Arrived(*r.agent); }, 25.0))
        << c.what << ": at " << LogText(r.root->transform().position());
    EXPECT_LT(Flat(r.root->transform().position(), goal), 0.3f) << c.what;
  }
}

TEST(NavAgent, WalksBackOntoTheMeshFromFloorItDoesNotCover) {
  Engine e(test::TestConfig());
  AddBlock(e, "Floor", Vec3(0, 0, 0), Vec3(20, 1, 20));
  {
    Engine::BuildScope scope(e);
    BoxCollider& apron = AddBlock(e, "Apron", Vec3(12, 0, 0), Vec3(4, 1, 20));  // floor, but not mesh
    apron.gameObject().AddComponent<NavMeshModifier>();
  }
  Rig r = AddRig(e, "Bot", Vec3(-8, 0, 0));
  e.Tick();
  ASSERT_TRUE(r.agent->SetDestination(Vec3(-8, 0, 6)));
  e.RunFor(0.5);
  // The floor ends at x = 10, and the mesh a little before that because it keeps an agent's radius
  // from the edge. The agent must first cross ground that no path covers and then follow a path to
  // its old destination.
  r.loco->SetPosition(Vec3(12.5f, 0, 0));  // pushed onto the apron, 3 m from the mesh
  EXPECT_TRUE(e.RunUntil([&] { return Arrived(*r.agent); }, 15.0)) << "at " << LogText(r.root->transform().position());
  EXPECT_LT(Flat(r.root->transform().position(), Vec3(-8, 0, 6)), 0.3f);
}

TEST(NavAgent, WalksAPlankTooNarrowForTheMeshThroughAnOffMeshLink) {
  // The run without the link is the control: it proves that the plank alone gives no way across,
  // so the arrival in the other run is due to the link. The link's ends lie 0.8 m inside the
  // platforms, which end at x = -4 and x = 4, and so clear of the strip along the edge that the
  // mesh leaves out.
  for (const bool linked : {false, true}) {
    Engine e(test::TestConfig());
    AddBlock(e, "Start", Vec3(-8, 0, 0), Vec3(8, 1, 8));
    AddBlock(e, "Plank", Vec3(0, 0, 0), Vec3(8.2f, 1, 0.6f));  // narrower than an agent: no mesh on it
    AddBlock(e, "Goal", Vec3(8, 0, 0), Vec3(8, 1, 8));
    if (linked) {
      Engine::BuildScope scope(e);
      SceneObject& from = test::MakeObject(e, "Link", Vec3(-4.8f, 0, 0));
      auto& link = from.AddComponent<OffMeshLink>();
      link.end = test::MakeObject(e, "LinkEnd", Vec3(4.8f, 0, 0)).transform();
    }
    Rig r = AddRig(e, "Bot", Vec3(-9, 0, 0));
    e.Tick();
    ASSERT_TRUE(r.agent->SetDestination(Vec3(9, 0, 0)));
    const bool arrived = e.RunUntil([&] { return Arrived(*r.agent); }, 12.0);
    EXPECT_EQ(arrived, linked) << "at " << LogText(r.root->transform().position());
    EXPECT_EQ(r.root->transform().position().x > 5.0f, linked);
    if (!linked) {
      // The near platform ends at x = -4, 13 m from the goal. If only the way to the end of the
      // partial path were counted, the distance would drop to about 0 at the gap and the agent
      // would seem to have arrived.
      EXPECT_GT(r.agent->remainingDistance(), 9.0f);  // stuck at the gap: not arrived
    }
    EXPECT_EQ(e.log().ErrorCount(), 0u);
  }
}

TEST(NavAgent, SetupFaultsAreLoggedNamingTheObject) {
  struct Case {
    const char* what;
    std::function<void(Engine&)> build;
    std::string error;
    bool destinationAccepted;
  };
  const Case cases[] = {
      {"no floor", [](Engine&) {}, "Navmesh of scene '': no walkable surface: the scene has no solid static colliders",
       false},
      {"only a trigger as floor",
       [](Engine& e) { AddBlock(e, "Ghost", Vec3(0), Vec3(20, 1, 20)).isTrigger = true; },
       "Navmesh of scene '': no walkable surface: the scene has no solid static colliders", false},
      {"agent off the mesh",
       [](Engine& e) {
         AddBlock(e, "Floor", Vec3(0, 0, 2), Vec3(10, 1, 10));
         AddRig(e, "Lost", Vec3(50, 0, 50));
       },
       "NavAgent on 'Lost': not on the navmesh at (50, ", true},
      {"link end off the mesh",
       [](Engine& e) {
         AddBlock(e, "Floor", Vec3(0, 0, 2), Vec3(10, 1, 10));
         Engine::BuildScope scope(e);
         auto& link = test::MakeObject(e, "Link", Vec3(0, 0, 0)).AddComponent<OffMeshLink>();
         link.end = test::MakeObject(e, "Far", Vec3(30, 0, 0)).transform();
       },
       "OffMeshLink on 'Link': end (30, 0, 0) is not on the navmesh", true},
  };
  for (const Case& c : cases) {
    Engine e(test::TestConfig());
    c.build(e);
    Rig r = AddRig(e, "Bot", Vec3(0, 0, 0));
    e.RunFor(0.2);
    EXPECT_EQ(r.agent->SetDestination(Vec3(1, 0, 1)), c.destinationAccepted) << c.what;
    e.RunFor(0.2);
    // Exactly one line, although the engine has run for 0.4 seconds and a destination was asked
    // for in between: a lasting fault must not be logged again on every tick. The expected text
    // may be just a part of the line, as with the position that breaks off after the x.
    EXPECT_EQ(LinesContaining(e, c.error), 1u) << c.what;
  }
}

TEST(NavAgent, DestinationsFarFromTheMeshAreRefused) {
  Engine e(test::TestConfig());
  AddBlock(e, "Floor", Vec3(0, 0, 0), Vec3(10, 1, 10));
  Rig r = AddRig(e, "Bot", Vec3(0, 0, 0));
  e.Tick();
  EXPECT_FALSE(r.agent->SetDestination(Vec3(40, 0, 0)));
  // Lies straight above the middle of the floor, so the limit must hold for height and not just
  // for sideways distance.
  EXPECT_FALSE(r.agent->SetDestination(Vec3(0, 30, 0)));
  EXPECT_TRUE(r.agent->SetDestination(Vec3(3, 1.5f, 3)));  // a waypoint a little above the floor
  // Arrival needs 0.2 m or less, so the height of the waypoint above the floor must not be counted
  // in what is left.
  EXPECT_TRUE(e.RunUntil([&] { return Arrived(*r.agent); }, 10.0));
}

TEST(NavAgent, ImpossibleSettingsAreValidationFaults) {
  struct Case {
    std::function<void(NavAgent&)> set;
    std::string field;
  };
  const Case cases[] = {
      {[](NavAgent& a) { a.radius = -0.5f; }, "radius"},
      {[](NavAgent& a) { a.radius = 0.0f; }, "radius"},
      {[](NavAgent& a) { a.speed = -1.0f; }, "speed"},
      {[](NavAgent& a) { a.stoppingDistance = -1.0f; }, "stoppingDistance"},
      {[](NavAgent& a) { a.acceleration = std::nanf(""); }, "acceleration"},
      {[](NavAgent& a) { a.height = 0.0f; }, "height"},
  };
  Engine e(test::TestConfig());
  for (const Case& c : cases) {
    auto& agent = e.CreateObject("A").AddComponent<NavAgent>();
    c.set(agent);
    Validation v;
    TypeOf<NavAgent>().validate(agent, v);
    // Exactly one fault also shows that the other fields are valid by default, and it guards the
    // access to the first fault below.
    ASSERT_EQ(v.faults().size(), 1u) << c.field;
    EXPECT_EQ(v.faults()[0].field, c.field);
  }
  auto& fine = e.CreateObject("B").AddComponent<NavAgent>();
  Validation v;
  TypeOf<NavAgent>().validate(fine, v);
  EXPECT_TRUE(v.ok());
}

}  // namespace
}  // namespace pr
