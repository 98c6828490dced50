#include <gtest/gtest.h>

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <memory>
#include <string>

#include "NavTestSupport.h"
#include "platform/nav/CrowdStep.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshBuilder.h"

namespace pr {
namespace {

using navtest::AddFloor;

struct CrowdDeleter {
  void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};
using CrowdPtr = std::unique_ptr<dtCrowd, CrowdDeleter>;

std::unique_ptr<NavMesh> Build(const NavGeometry& g) {
  NavMeshBytes bytes;
  std::string error;
  if (!BuildNavMeshData(g, NavBuildSettings{}, bytes, error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  auto mesh = NavMesh::FromData(bytes, error);
  EXPECT_TRUE(mesh) << error;
  return mesh;
}

// A 40 x 14 m floor with a wall and a wood of small pillars: corners to turn, walls to
// avoid, and enough polygons that a path across takes the crowd's search a few updates.
NavGeometry Course() {
  NavGeometry g;
  AddFloor(g, 0, 0, 40, 14);
  for (int i = 0; i < 11; ++i)
    for (int j = 0; j < 4; ++j)
      g.AddBox(Vec3(-12.5f + 2.5f * static_cast<float>(i), 1, -4.5f + 3.0f * static_cast<float>(j) + (i % 2 ? 1.2f : 0.0f)),
               Vec3(0.25f, 1, 0.25f), QuatIdentity());
  g.AddBox(Vec3(16, 1, 0), Vec3(0.4f, 1, 3.0f), QuatIdentity());
  return g;
}

constexpr int kCapacity = 16;
constexpr float kRadius = 2.0f;

CrowdPtr MakeCrowd(const NavMesh& mesh, int capacity = kCapacity) {
  CrowdPtr c(dtAllocCrowd());
  EXPECT_TRUE(c->init(capacity, kRadius, &mesh.mesh()));
  dtObstacleAvoidanceParams ap = *c->getObstacleAvoidanceParams(0);
  ap.adaptiveDivs = 5;
  ap.adaptiveRings = 2;
  ap.adaptiveDepth = 1;
  c->setObstacleAvoidanceParams(0, &ap);
  return c;
}

dtCrowdAgentParams Params(int i, int update) {
  dtCrowdAgentParams p{};
  p.radius = 0.4f + 0.05f * static_cast<float>(i % 3);
  p.height = 2.0f;
  p.maxAcceleration = 8.0f;
  p.maxSpeed = i == 7 ? 0.0f : 5.0f + 0.3f * static_cast<float>(i);
  p.collisionQueryRange = p.radius * 8.0f;
  p.pathOptimizationRange = p.radius * 30.0f;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_TOPO;
  if ((update + i) % 2 == 0) p.updateFlags |= DT_CROWD_OPTIMIZE_VIS;
  if (i != 3) p.updateFlags |= DT_CROWD_SEPARATION;
  if ((i + update / 5) % 2 == 0) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;  // on and off, as threats come and go
  if (i == 5) p.updateFlags = DT_CROWD_SEPARATION | DT_CROWD_OBSTACLE_AVOIDANCE;  // straight steering
  p.separationWeight = 2.0f;
  return p;
}

// Everything an update writes into an agent, compared bit for bit.
void ExpectSame(const dtCrowdAgent& a, const dtCrowdAgent& b, int i, int update) {
  SCOPED_TRACE("agent " + std::to_string(i) + " after update " + std::to_string(update));
  ASSERT_EQ(a.active, b.active);
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.targetState, b.targetState);
  EXPECT_EQ(std::memcmp(a.npos, b.npos, sizeof a.npos), 0) << a.npos[0] << " " << b.npos[0];
  EXPECT_EQ(std::memcmp(a.vel, b.vel, sizeof a.vel), 0);
  EXPECT_EQ(std::memcmp(a.dvel, b.dvel, sizeof a.dvel), 0);
  EXPECT_EQ(std::memcmp(a.nvel, b.nvel, sizeof a.nvel), 0);
  EXPECT_EQ(std::memcmp(&a.desiredSpeed, &b.desiredSpeed, sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(&a.topologyOptTime, &b.topologyOptTime, sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(&a.targetReplanTime, &b.targetReplanTime, sizeof(float)), 0);
  ASSERT_EQ(a.ncorners, b.ncorners);
  EXPECT_EQ(std::memcmp(a.cornerVerts, b.cornerVerts, sizeof(float) * 3 * static_cast<std::size_t>(a.ncorners)), 0);
  ASSERT_EQ(a.nneis, b.nneis);
  for (int j = 0; j < a.nneis; ++j) EXPECT_EQ(a.neis[j].idx, b.neis[j].idx);
  ASSERT_EQ(a.corridor.getPathCount(), b.corridor.getPathCount());
  EXPECT_EQ(std::memcmp(a.corridor.getPath(), b.corridor.getPath(),
                        sizeof(dtPolyRef) * static_cast<std::size_t>(a.corridor.getPathCount())),
            0);
  EXPECT_EQ(std::memcmp(a.corridor.getPos(), b.corridor.getPos(), sizeof(float) * 3), 0);
}

// Two crowds over one mesh with the same agents and targets: one updated by Detour alone,
// the other by the step wherever it takes the update. Agents cross each other in both
// directions (avoidance, separation, pushes), stand still, get new targets while their
// paths are still being searched, and leave and join.
TEST(CrowdStep, MovesTheAgentsExactlyAsTheCrowdUpdateDoes) {
  auto mesh = Build(Course());
  ASSERT_TRUE(mesh);
  CrowdPtr lib = MakeCrowd(*mesh), own = MakeCrowd(*mesh);
  CrowdStep step;
  ASSERT_TRUE(step.Init(kCapacity, kRadius, mesh->mesh()));

  constexpr int kAgents = 10;
  auto start = [](int i) { return Vec3(i < 5 ? -17.0f : 17.0f, 0.0f, -5.0f + 2.3f * static_cast<float>(i % 5)); };
  auto goal = [](int i, int leg) {
    const bool east = (i < 5) == (leg % 2 == 0);
    return Vec3(east ? 17.5f : -17.5f, 0.0f, 4.5f - 2.1f * static_cast<float>((i + leg) % 5));
  };
  int legs[kAgents] = {};
  auto target = [&](int i, bool near = false) {
    Vec3 on;
    unsigned int ref = 0;
    // A near target is one the crowd's first quick search reaches.
    const float* p = lib->getAgent(i)->npos;
    const Vec3 to = near ? Vec3(p[0] + (i < 5 ? 1.5f : -1.5f), p[1], p[2]) : goal(i, legs[i]);
    ASSERT_TRUE(mesh->Nearest(to, Vec3(2, 4, 2), on, &ref));
    step.Abandon(*own->getAgent(i));
    lib->requestMoveTarget(i, ref, &on.x);
    own->requestMoveTarget(i, ref, &on.x);
  };
  for (int i = 0; i < kAgents; ++i) {
    const dtCrowdAgentParams p = Params(i, 0);
    const Vec3 s = start(i);
    ASSERT_EQ(lib->addAgent(&s.x, &p), i);
    ASSERT_EQ(own->addAgent(&s.x, &p), i);
    if (i != 9) target(i);  // 9 stands without a target
  }

  const float dt = 0.04f;
  int plain = 0, updates = 0;
  for (int u = 0; u < 700; ++u) {
    for (int i = 0; i < kAgents; ++i) {
      if (!lib->getAgent(i)->active) continue;
      const dtCrowdAgentParams p = Params(i, u);
      lib->updateAgentParameters(i, &p);
      own->updateAgentParameters(i, &p);
      // New legs on arrival, and now and then while the last path is still being searched.
      const dtCrowdAgent* ag = lib->getAgent(i);
      const bool arrived = ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->ncorners > 0 &&
                           (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) &&
                           dtVdist2D(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]) < 1.0f;
      if (i != 9 && (arrived || u % 97 == 3 || u % 97 == 4)) {
        ++legs[i];
        target(i);
      } else if (i != 9 && u % 41 == 20 && i % 4 == 1) {
        target(i, true);
      }
    }
    if (u == 300) {  // one leaves with its search under way, one joins
      step.Abandon(*own->getAgent(2));
      step.Removed(2);
      lib->removeAgent(2);
      own->removeAgent(2);
      const dtCrowdAgentParams p = Params(2, u);
      const Vec3 s = start(2);
      ASSERT_EQ(lib->addAgent(&s.x, &p), 2);
      ASSERT_EQ(own->addAgent(&s.x, &p), 2);
      target(2);
    }
    ++updates;
    if (step.Update(*own, dt)) ++plain;
    lib->update(dt, nullptr);
    // The step looks for an agent's walls only when they are read; found now, they are the
    // crowd's.
    const bool walls = u % 3 == 0;
    if (walls) step.Flush(*own);
    for (int i = 0; i < kAgents; ++i) {
      if (walls) {
        const dtLocalBoundary& a = lib->getAgent(i)->boundary;
        const dtLocalBoundary& b = own->getAgent(i)->boundary;
        ASSERT_EQ(a.getSegmentCount(), b.getSegmentCount()) << "agent " << i << " after update " << u;
        for (int k = 0; k < a.getSegmentCount(); ++k)
          EXPECT_EQ(std::memcmp(a.getSegment(k), b.getSegment(k), sizeof(float) * 6), 0);
        EXPECT_EQ(std::memcmp(a.getCenter(), b.getCenter(), sizeof(float) * 3), 0);
      }
      ExpectSame(*lib->getAgent(i), *own->getAgent(i), i, u);
      if (HasFatalFailure() || HasFailure()) return;
    }
  }
  // Most updates are the step's; the rest (paths being searched) the crowd's own.
  EXPECT_GT(plain, updates / 2);
  EXPECT_LT(plain, updates);
}

// More agents than the neighbour search takes candidates: start rows packed closer than the
// agents are wide, running across the course to the other side and back through each other,
// where which neighbours an agent sees is the grid's to say.
TEST(CrowdStep, MovesACrowdOfManyAgentsExactlyAsTheCrowdUpdateDoes) {
  auto mesh = Build(Course());
  ASSERT_TRUE(mesh);
  constexpr int kAgents = 60;
  CrowdPtr lib = MakeCrowd(*mesh, 64), own = MakeCrowd(*mesh, 64);
  CrowdStep step;
  ASSERT_TRUE(step.Init(64, kRadius, mesh->mesh()));
  for (int i = 0; i < kAgents; ++i) {
    const dtCrowdAgentParams p = Params(i % 7, 0);
    const float x = (i < kAgents / 2 ? -18.0f : 15.0f) + 0.8f * static_cast<float>(i % 5);
    const Vec3 s(x, 0.0f, -5.5f + 0.75f * static_cast<float>((i / 5) % 6));
    ASSERT_EQ(lib->addAgent(&s.x, &p), i);
    ASSERT_EQ(own->addAgent(&s.x, &p), i);
    Vec3 on;
    unsigned int ref = 0;
    ASSERT_TRUE(mesh->Nearest(Vec3(i < kAgents / 2 ? 17.5f : -17.5f, 0.0f, s.z), Vec3(2, 4, 2), on, &ref));
    lib->requestMoveTarget(i, ref, &on.x);
    own->requestMoveTarget(i, ref, &on.x);
  }
  int plain = 0;
  for (int u = 0; u < 150; ++u) {
    if (step.Update(*own, 0.04f)) ++plain;
    lib->update(0.04f, nullptr);
    for (int i = 0; i < kAgents; ++i) {
      ExpectSame(*lib->getAgent(i), *own->getAgent(i), i, u);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(plain, 100);
}

// Neighbours at exactly the same distance come in the order the crowd's grid lists them:
// the middle one of three agents in a row, the lower index on the far side of a grid cell.
TEST(CrowdStep, OrdersNeighboursAtTheSameDistanceAsTheCrowd) {
  NavGeometry g;
  AddFloor(g, 0, 0, 20, 20);
  auto mesh = Build(g);
  ASSERT_TRUE(mesh);
  CrowdPtr lib = MakeCrowd(*mesh), own = MakeCrowd(*mesh);
  CrowdStep step;
  ASSERT_TRUE(step.Init(kCapacity, kRadius, mesh->mesh()));
  for (float x : {1.0f, 0.0f, -1.0f}) {
    const dtCrowdAgentParams p = Params(1, 0);
    const Vec3 s(x, 0, 0.5f);
    ASSERT_GE(lib->addAgent(&s.x, &p), 0);
    ASSERT_GE(own->addAgent(&s.x, &p), 0);
  }
  EXPECT_TRUE(step.Update(*own, 0.04f));
  lib->update(0.04f, nullptr);
  ASSERT_EQ(lib->getAgent(1)->nneis, 2);
  EXPECT_EQ(lib->getAgent(1)->neis[0].dist, lib->getAgent(1)->neis[1].dist);
  for (int i = 0; i < 3; ++i) ExpectSame(*lib->getAgent(i), *own->getAgent(i), i, 0);
}

// Agents wider than the crowd was made for overfill its grid, which then leaves some out of
// the neighbour search; the step finds the same neighbours.
TEST(CrowdStep, FindsTheNeighboursOfAgentsWiderThanTheCrowdWasMadeFor) {
  NavGeometry g;
  AddFloor(g, 0, 0, 40, 40);
  auto mesh = Build(g);
  ASSERT_TRUE(mesh);
  CrowdPtr lib = MakeCrowd(*mesh), own = MakeCrowd(*mesh);
  CrowdStep step;
  ASSERT_TRUE(step.Init(kCapacity, kRadius, mesh->mesh()));
  for (int i = 0; i < 14; ++i) {
    dtCrowdAgentParams p = Params(1, 0);
    p.radius = 4.5f;
    p.collisionQueryRange = 12.0f;
    const Vec3 s(-15.0f + 4.3f * static_cast<float>(i % 7), 0, -4.0f + 7.9f * static_cast<float>(i / 7));
    ASSERT_GE(lib->addAgent(&s.x, &p), 0);
    ASSERT_GE(own->addAgent(&s.x, &p), 0);
  }
  EXPECT_TRUE(step.Update(*own, 0.04f));
  lib->update(0.04f, nullptr);
  for (int i = 0; i < 14; ++i) ExpectSame(*lib->getAgent(i), *own->getAgent(i), i, 0);
}

TEST(CrowdStep, LeavesAMeshWithOffMeshLinksToTheCrowd) {
  NavGeometry g;
  AddFloor(g, -6, 0, 8, 6);
  AddFloor(g, 6, 0, 8, 6);
  NavLinkDef link;
  link.start = Vec3(-3, 0, 0);
  link.end = Vec3(3, 0, 0);
  g.links.push_back(link);
  auto mesh = Build(g);
  ASSERT_TRUE(mesh);
  CrowdPtr crowd = MakeCrowd(*mesh);
  CrowdStep step;
  ASSERT_TRUE(step.Init(kCapacity, kRadius, mesh->mesh()));
  const dtCrowdAgentParams p = Params(1, 0);
  const Vec3 s(-8, 0, 0);
  ASSERT_GE(crowd->addAgent(&s.x, &p), 0);
  EXPECT_FALSE(step.Plain(*crowd, 0.04f));
}


// A character's moves between two updates, given to a corridor by the library and by the
// step's short cut side by side: small steps inside a polygon and across into the next, runs
// into pillars and walls, a jump off the mesh and back, a place that is not a number, and a
// corridor that visits its first polygon again.
// On the course, and on a floor with a ramp up and down across it (polygons that slope).
class MoveCorridorTest : public ::testing::TestWithParam<bool> {};

TEST_P(MoveCorridorTest, MovesACorridorExactlyAsTheLibraryDoes) {
  NavGeometry g;
  if (GetParam()) {
    AddFloor(g, 0, 0, 40, 14);
    g.AddBox(Vec3(0, 0, 0), Vec3(6, 0.5f, 7), glm::angleAxis(glm::radians(8.0f), Vec3(0, 0, 1)));
  } else {
    g = Course();
  }
  auto mesh = Build(g);
  ASSERT_TRUE(mesh);
  float highest = -1e9f;
  dtNavMeshQuery& query = mesh->query();
  const dtQueryFilter& filter = mesh->filter();
  Vec3 a, b;
  dtPolyRef ra = 0, rb = 0;
  ASSERT_TRUE(mesh->Nearest(Vec3(-17, 0, -4), Vec3(2, 4, 2), a, &ra));
  ASSERT_TRUE(mesh->Nearest(Vec3(17, 0, 4), Vec3(2, 4, 2), b, &rb));
  dtPolyRef path[256];
  int npath = 0;
  ASSERT_TRUE(dtStatusSucceed(query.findPath(ra, rb, &a.x, &b.x, &filter, path, &npath, 256)));
  ASSERT_GT(npath, 3);

  auto run = [&](const dtPolyRef* start, int n, const std::vector<Vec3>& moves) {
    dtPathCorridor lib, own;
    ASSERT_TRUE(lib.init(256));
    ASSERT_TRUE(own.init(256));
    for (dtPathCorridor* c : {&lib, &own}) {
      c->reset(start[0], &a.x);
      c->setCorridor(&b.x, start, n);
    }
    for (std::size_t k = 0; k < moves.size(); ++k) {
      SCOPED_TRACE("move " + std::to_string(k));
      lib.movePosition(&moves[k].x, &query, &filter);
      MoveCorridor(own, &moves[k].x, query, filter);
      ASSERT_EQ(std::memcmp(lib.getPos(), own.getPos(), sizeof(float) * 3), 0);
      highest = std::max(highest, lib.getPos()[1]);
      ASSERT_EQ(lib.getPathCount(), own.getPathCount());
      ASSERT_EQ(std::memcmp(lib.getPath(), own.getPath(), sizeof(dtPolyRef) * static_cast<std::size_t>(lib.getPathCount())), 0);
    }
  };

  // Along the course in steps of a racer's two physics steps, weaving between the pillars.
  std::vector<Vec3> walk;
  for (int k = 0; k <= 500; ++k) {
    const float t = static_cast<float>(k) / 500.0f;
    walk.emplace_back(-17.0f + 34.0f * t, 0.3f * std::sin(static_cast<float>(k)), -4.0f + 8.0f * t + 2.5f * std::sin(t * 20.0f));
  }
  walk.emplace_back(-12.5f, 0.0f, -4.5f);  // into a pillar
  walk.emplace_back(16.0f, 0.0f, 0.0f);    // into the wall
  walk.emplace_back(30.0f, 0.0f, 0.0f);    // off the mesh
  walk.emplace_back(16.5f, 0.1f, 3.9f);    // back
  const float nan = std::numeric_limits<float>::quiet_NaN();
  walk.emplace_back(nan, 0.0f, 3.9f);
  walk.emplace_back(16.6f, 0.0f, -std::numeric_limits<float>::infinity());
  walk.emplace_back(16.6f, 0.0f, 3.8f);
  run(path, npath, walk);

  // A corridor back through its first polygon: a move inside it cuts the corridor there.
  const dtPolyRef loop[] = {path[0], path[1], path[0], path[1], path[2]};
  run(loop, 5, {a, Vec3(a.x + 0.05f, a.y, a.z), a});
  if (GetParam()) {
    EXPECT_GT(highest, 0.3f);  // the walk went up the ramp
  }
}

INSTANTIATE_TEST_SUITE_P(CrowdStep, MoveCorridorTest, ::testing::Bool());

}  // namespace
}  // namespace pr
