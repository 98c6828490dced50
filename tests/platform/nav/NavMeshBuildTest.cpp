/*
 * Feeds hand-made geometry to the navmesh builder without an engine or a scene, loads the
 * resulting bytes as a NavMesh and asks it for paths. The tests follow the data through its
 * stages: geometry and settings become bytes or a stated reason for refusal, the bytes are checked
 * again on loading, and the mesh answers with corner points. The content hash is tested apart, as
 * it reads the same geometry and settings without building anything.
 */
#include <gtest/gtest.h>

#include <DetourNavMesh.h>

#include <cmath>
#include <cstring>

#include "NavTestSupport.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshBuilder.h"

namespace pr {
namespace {

using navtest::AddFloor;

// Goes through both stages, building and loading, and reports a failure of either with its reason.
// It returns null then, because a helper that returns a value cannot use ASSERT to end the calling
// test.
std::unique_ptr<NavMesh> Build(const NavGeometry& g, const NavBuildSettings& s = {}) {
  NavMeshBytes bytes;
  std::string error;
  if (!BuildNavMeshData(g, s, bytes, error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  auto mesh = NavMesh::FromData(bytes, error);
  EXPECT_TRUE(mesh) << error;
  return mesh;
}

TEST(NavMeshBuild, PathsGoStraightOverAFloorAndAroundAWall) {
  NavGeometry g;
  AddFloor(g, 0, 0, 20, 20);
  auto open = Build(g);
  ASSERT_TRUE(open);
  EXPECT_GT(open->polyCount(), 0);
  std::vector<Vec3> corners;
  ASSERT_TRUE(open->FindPath(Vec3(-8, 0, 0), Vec3(8, 0, 0), corners));
  // Just the start and the end: a straight way must not gain corners where it passes from one
  // polygon to the next.
  EXPECT_EQ(corners.size(), 2u);
  EXPECT_NEAR(PathLength(corners), 16.0f, 0.3f);

  // A wall across the middle with a way round at z > 6.
  g.AddBox(Vec3(0, 1, -2), Vec3(0.5f, 1.0f, 8.0f), QuatIdentity());
  auto walled = Build(g);
  ASSERT_TRUE(walled);
  ASSERT_TRUE(walled->FindPath(Vec3(-8, 0, 0), Vec3(8, 0, 0), corners));
  EXPECT_GT(corners.size(), 2u);
  // The box is given by half its size, so the wall spans z = -10 to 6. By way of its corners at z
  // = 6 the path is at least 9.6 + 1 + 9.6 = 20.2 m, against 16 m straight across.
  EXPECT_GT(PathLength(corners), 20.0f);
  for (const Vec3& c : corners) EXPECT_FALSE(std::abs(c.x) < 0.5f && c.z < 6.0f) << c.x << "," << c.z;
}

TEST(NavMeshBuild, RefusesImpossibleInputWithAReason) {
  struct Case {
    const char* what;
    NavGeometry geometry;
    NavBuildSettings settings;
    std::string error;
  };
  NavGeometry floor;
  AddFloor(floor, 0, 0, 10, 10);
  NavGeometry steep;
  steep.AddBox(Vec3(0), Vec3(5, 0.5f, 5), glm::angleAxis(glm::radians(70.0f), Vec3(0, 0, 1)));
  NavGeometry narrow;  // a beam narrower than an agent
  AddFloor(narrow, 0, 0, 0.4f, 10);
  NavGeometry nan = floor;
  nan.vertices[0] = std::nanf("");
  // Each faulty geometry starts as a copy of the good floor with a single value spoiled, so
  // nothing else can be the cause of the refusal. The floor has 8 vertices, which makes 99 out of
  // range and explains the "99 of 8" in the message.
  NavGeometry badIndex = floor;
  badIndex.triangles.back() = 99;
  NavBuildSettings zeroCell, negRadius, flatSlope, huge;
  zeroCell.cellSize = 0;
  negRadius.agentRadius = -1;
  flatSlope.agentMaxSlope = 90;
  // 1000 m at 0.01 m a cell gives 100000 cells on each side, the figures the message has to name.
  huge.cellSize = 0.01f;
  NavGeometry wide;
  AddFloor(wide, 0, 0, 1000, 1000);
  const Case cases[] = {
      {"empty", {}, {}, "no walkable surface: the scene has no solid static colliders"},
      {"steep", steep, {}, "no walkable surface: no floor is wide and flat enough for an agent"},
      {"narrow", narrow, {}, "no walkable surface: no floor is wide and flat enough for an agent"},
      {"zero cell", floor, zeroCell, "impossible settings: cellSize: must be greater than 0"},
      {"negative radius", floor, negRadius, "impossible settings: agentRadius: must not be negative"},
      {"slope", floor, flatSlope, "impossible settings: agentMaxSlope: must be from 0 to below 90 degrees"},
      {"nan", nan, {}, "the geometry holds a coordinate that is not a finite number"},
      {"index", badIndex, {}, "a triangle names vertex 99 of 8"},
      {"too many cells", wide, huge, "the course spans 100000 x 100000 cells; raise cellSize"},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that a refusal empties the output, so no caller can go on with
    // bytes from an earlier build.
    NavMeshBytes bytes{1, 2, 3};
    std::string error;
    EXPECT_FALSE(BuildNavMeshData(c.geometry, c.settings, bytes, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_TRUE(bytes.empty()) << c.what;
  }
}

TEST(NavMeshBuild, AGapIsCrossedOnlyThroughALink) {
  NavGeometry g;
  AddFloor(g, -6, 0, 10, 4);
  AddFloor(g, 6, 0, 10, 4);  // a 2 m gap between x = -1 and x = 1
  std::vector<Vec3> corners;
  bool partial = false;
  auto split = Build(g);
  ASSERT_TRUE(split);
  // An unreachable goal is not a failure: FindPath still returns true, gives the way to a point on
  // the near side and sets partial. A caller that needs to get there has to look at the flag.
  ASSERT_TRUE(split->FindPath(Vec3(-8, 0, 0), Vec3(8, 0, 0), corners, &partial));
  EXPECT_TRUE(partial);
  EXPECT_LT(corners.back().x, 0.0f);

  g.links.push_back({Vec3(-1.2f, 0, 0), Vec3(1.2f, 0, 0), 0.0f, true, "Link"});
  auto linked = Build(g);
  ASSERT_TRUE(linked);
  for (const auto& [from, to] : {std::pair{Vec3(-8, 0, 0), Vec3(8, 0, 0)}, std::pair{Vec3(8, 0, 0), Vec3(-8, 0, 0)}}) {
    ASSERT_TRUE(linked->FindPath(from, to, corners, &partial));
    EXPECT_FALSE(partial);
    EXPECT_NEAR(corners.back().x, to.x, 0.1f);
  }
  g.links.back().bidirectional = false;
  auto oneWay = Build(g);
  // Asks for the way against the link, from its end to its start, and so must stop at the gap
  // again.
  ASSERT_TRUE(oneWay->FindPath(Vec3(8, 0, 0), Vec3(-8, 0, 0), corners, &partial));
  EXPECT_TRUE(partial);
}

// The cache finds a mesh by a hash of this kind, so an input missing from it would let an outdated
// mesh pass for a current one. Each variant changes one thing only, and the shifts of 0.01 show
// that small moves count too.
TEST(NavMeshBuild, TheHashFollowsEverythingTheBuildReads) {
  NavGeometry g;
  AddFloor(g, 0, 0, 10, 10);
  g.links.push_back({Vec3(0, 0, 0), Vec3(3, 0, 0), 0.0f, true, "L"});
  const std::uint64_t base = NavContentHash(g, {});
  EXPECT_EQ(NavContentHash(g, {}), base);
  NavGeometry moved = g;
  moved.vertices[1] += 0.01f;
  NavGeometry linkMoved = g;
  linkMoved.links[0].end.x += 0.01f;
  NavGeometry oneWay = g;
  oneWay.links[0].bidirectional = false;
  NavBuildSettings finer;
  finer.cellSize = 0.2f;
  EXPECT_NE(NavContentHash(moved, {}), base);
  EXPECT_NE(NavContentHash(linkMoved, {}), base);
  EXPECT_NE(NavContentHash(oneWay, {}), base);
  EXPECT_NE(NavContentHash(g, finer), base);
}

TEST(NavMeshBuild, DataThatIsNotANavmeshIsRefused) {
  NavGeometry g;
  AddFloor(g, 0, 0, 10, 10);
  NavMeshBytes good;
  std::string error;
  ASSERT_TRUE(BuildNavMeshData(g, {}, good, error));
  NavMeshBytes truncated(good.begin(), good.end() - 4);
  NavMeshBytes longer = good;
  longer.resize(good.size() + 16);
  NavMeshBytes badMagic = good;
  badMagic[0] ^= 0xff;
  // Leaves the length alone and changes only the header, which now claims 1000 more polygons than
  // the data holds. The size has to be worked out from the header's counts and compared, or
  // reading would run past the end. The header is copied out and back because a byte buffer need
  // not be aligned for it.
  NavMeshBytes badCount = good;
  dtMeshHeader h;
  std::memcpy(&h, badCount.data(), sizeof h);
  h.polyCount += 1000;
  std::memcpy(badCount.data(), &h, sizeof h);
  const std::pair<NavMeshBytes, std::string> cases[] = {
      {{}, "navmesh data too short"},
      {truncated, "navmesh data of the wrong size"},
      {longer, "navmesh data of the wrong size"},
      {badMagic, "not navmesh data"},
      {badCount, "navmesh data of the wrong size"},
  };
  for (const auto& [data, expected] : cases) {
    EXPECT_EQ(NavMesh::FromData(data, error), nullptr);
    EXPECT_EQ(error, expected);
  }
}

}  // namespace
}  // namespace pr
