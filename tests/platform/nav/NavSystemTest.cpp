/*
 * Checks the navigation system end to end on small engines: building a navmesh, reusing it from
 * disk, choosing which colliders count as floor, and walking an agent over scenes read from
 * content. Each case builds its geometry with Course or AddBlock, then triggers a build either
 * directly through EnsureNavMesh or by loading a scene that holds an agent. The outcome is read
 * from lastBuild() and the engine's log. Cache tests must set the cache directory before the
 * build, and they use a separate engine per build so that the directory is the one thing the
 * builds share.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "NavTestSupport.h"
#include "platform/character/CharacterTypes.h"
#include "platform/character/Locomotion.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/TypeRegistry.h"
#include "platform/nav/NavAgent.h"
#include "platform/nav/NavMeshCache.h"
#include "platform/nav/NavMeshModifier.h"
#include "platform/nav/NavMeshSettings.h"
#include "platform/nav/NavSystem.h"
#include "platform/nav/NavTypes.h"
#include "platform/nav/OffMeshLink.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Oscillator.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/Rigidbody.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

namespace fs = std::filesystem;
using navtest::AddBlock;
using navtest::AddRig;

// The floor's top face lies at y = 0 and the wall stands on it from y = 0 to 2. The wall covers z
// from wallZ - 5 to wallZ + 5, so a different wallZ gives different geometry and with it a
// different cache hash.
void Course(Engine& e, float wallZ) {
  AddBlock(e, "Floor", Vec3(0, 0, 0), Vec3(30, 1, 30));
  AddBlock(e, "Wall", Vec3(0, 2, wallZ), Vec3(1, 2, 10));
}

// Counts the direct entries of the directory, subdirectories included, without descending. A
// directory that does not exist counts as 0, since iterating over it would throw.
std::size_t FilesIn(const fs::path& dir) {
  return fs::exists(dir) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())) : 0;
}

TEST(NavSystem, TheDiskCacheServesOnlyTheSameContent) {
  navtest::TempDir dir("system-cache");
  // Returns a copy of the build result, so it stays valid whatever the engine does next.
  auto build = [&](float wallZ, Engine& e) {
    Course(e, wallZ);
    Nav(e).SetCacheDirectory(dir.str());
    EXPECT_TRUE(Nav(e).EnsureNavMesh());
    return Nav(e).lastBuild();
  };
  Engine e1(test::TestConfig()), e2(test::TestConfig()), e3(test::TestConfig());
  const auto first = build(0.0f, e1);
  EXPECT_FALSE(first.fromCache);
  EXPECT_TRUE(fs::exists(NavMeshCache(dir.str()).PathFor(first.hash)));
  const auto again = build(0.0f, e2);
  EXPECT_TRUE(again.fromCache);
  EXPECT_EQ(again.hash, first.hash);
  EXPECT_EQ(again.polygons, first.polygons);
  const auto moved = build(3.0f, e3);
  EXPECT_FALSE(moved.fromCache);
  EXPECT_NE(moved.hash, first.hash);
  // Three builds but two contents: the second build read its file and added none.
  EXPECT_EQ(FilesIn(dir.path()), 2u);

  // A damaged file is rebuilt, never trusted, and replaced by a good one.
  {
    // Opening with both in and out keeps the existing bytes, where out alone would truncate the
    // file. One byte at offset 100 changes, and the enclosing block closes the file before the
    // next build reads it.
    std::fstream f(NavMeshCache(dir.str()).PathFor(first.hash), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    f.put('\x7f');
  }
  Engine e4(test::TestConfig()), e5(test::TestConfig());
  EXPECT_FALSE(build(0.0f, e4).fromCache);
  EXPECT_TRUE(e4.log().HasSubstring("checksum mismatch; building it again"));
  // The hit here shows that e4 wrote its rebuilt mesh back over the damaged file.
  EXPECT_TRUE(build(0.0f, e5).fromCache);
}

TEST(NavSystem, CacheFilesAreNamedByHashWhateverTheSceneIsCalled) {
  navtest::TempDir dir("scene-names");
  const fs::path cacheDir = dir.path() / "cache";
  // Parent steps, an absolute path, both kinds of separator and a control character: each would
  // lead elsewhere or give an odd file name if the scene name became part of the path.
  for (const std::string name : {"../../escape", "/tmp/abs", "a/b\\c", "nul\x01name"}) {
    Engine e(test::TestConfig());
    Nav(e).SetCacheDirectory(cacheDir.string());
    e.RegisterScene(name, [](Engine& en) {
      Course(en, 0.0f);
      AddRig(en, "Bot", Vec3(-5, 0, 0));
    });
    ASSERT_TRUE(e.LoadSceneNow(name));
    EXPECT_TRUE(Nav(e).lastBuild().built) << name;
  }
  ASSERT_EQ(FilesIn(cacheDir), 1u);  // one content, one file
  // The one entry is the cache directory itself.
  EXPECT_EQ(FilesIn(dir.path()), 1u);  // nothing written beside the cache dir
  const std::string file = fs::directory_iterator(cacheDir)->path().filename().string();
  // 16 characters of hash and the 8 of the extension make 24.
  EXPECT_EQ(file.size(), 16u + std::string(".navmesh").size()) << file;
}

TEST(NavSystem, OnlySolidStaticCollidersAreFloor) {
  // The change is applied to a finished block before geometry is collected; floor is the answer
  // expected from both CollectGeometry and EnsureNavMesh.
  struct Case {
    const char* what;
    std::function<void(SceneObject&, BoxCollider&)> change;
    bool floor;
  };
  const Case cases[] = {
      {"plain", [](SceneObject&, BoxCollider&) {}, true},
      {"trigger", [](SceneObject&, BoxCollider& c) { c.isTrigger = true; }, false},
      {"disabled", [](SceneObject&, BoxCollider& c) { c.SetEnabled(false); }, false},
      {"inactive", [](SceneObject& o, BoxCollider&) { o.SetActive(false); }, false},
      {"dynamic body", [](SceneObject& o, BoxCollider&) { o.AddComponent<Rigidbody>(); }, false},
      {"character", [](SceneObject& o, BoxCollider&) { o.AddComponent<Locomotion>(); }, false},
      {"swinging", [](SceneObject& o, BoxCollider&) { o.AddComponent<Oscillator>(); }, false},
      {"ignored by a parent",
       [](SceneObject& o, BoxCollider&) {
         // The modifier sits on the parent alone, so the block is left out only if the collector
         // looks up the hierarchy.
         SceneObject& parent = o.engine().CreateObject("Group");
         parent.AddComponent<NavMeshModifier>();
         o.transform().SetParent(&parent.transform());
       },
       false},
  };
  for (const Case& c : cases) {
    Engine e(test::TestConfig());
    BoxCollider& box = AddBlock(e, "Floor", Vec3(0), Vec3(10, 1, 10));
    c.change(box.gameObject(), box);
    NavBuildSettings s;
    // A box has 6 faces of 2 triangles, hence 12. With no geometry at all, EnsureNavMesh reports
    // failure.
    EXPECT_EQ(Nav(e).CollectGeometry(s).triangleCount(), c.floor ? 12u : 0u) << c.what;
    EXPECT_EQ(Nav(e).EnsureNavMesh(), c.floor) << c.what;
  }
}

TEST(NavSystem, BuiltWhenASceneWithAgentsLoads) {
  Engine e(test::TestConfig());
  e.RegisterScene("Menu", [](Engine&) {});
  e.RegisterScene("Course", [](Engine& en) {
    Course(en, 0.0f);
    AddRig(en, "Bot", Vec3(-5, 0, 0));
  });
  e.RegisterScene("Bad", [](Engine& en) {
    Course(en, 0.0f);
    AddRig(en, "Bot", Vec3(-5, 0, 0));
    // The scene is built in code, so the bad radius does not pass through CheckScene and has to be
    // caught when the scene loads.
    en.CreateObject("Settings").AddComponent<NavMeshSettings>().agentRadius = -1.0f;
  });
  ASSERT_TRUE(e.LoadSceneNow("Menu"));
  EXPECT_FALSE(Nav(e).lastBuild().built);
  ASSERT_TRUE(e.LoadSceneNow("Course"));
  EXPECT_TRUE(Nav(e).lastBuild().built);  // before the first frame
  EXPECT_GT(Nav(e).lastBuild().polygons, 0);
  ASSERT_TRUE(e.LoadSceneNow("Menu"));
  // Loading a scene without agents also clears the result of the previous scene's build.
  EXPECT_FALSE(Nav(e).lastBuild().built);
  EXPECT_EQ(e.log().ErrorCount(), 0u);
  ASSERT_TRUE(e.LoadSceneNow("Bad"));
  EXPECT_TRUE(e.log().Has("Navmesh of scene 'Bad': NavMeshSettings.agentRadius: must not be negative"));
  e.RunFor(0.5);  // and no crash or flood afterwards
  EXPECT_EQ(e.log().ErrorCount(), 1u);
}

TEST(NavSystem, AgentsAndLinksComeFromContent) {
  // The component types must be registered before the library checks or builds scenes that name
  // them.
  TypeRegistry types;
  RegisterPhysicsTypes(types);
  RegisterCharacterTypes(types);
  RegisterNavTypes(types);
  navtest::TempDir dir("content");
  ContentLibrary lib(dir.str(), types);
  // All three slabs have their top at y = 0. A covers x from -12 to -4, B from 4 to 12, and the
  // plank from -4.1 to 4.1, overlapping each by 0.1. At 0.6 wide the plank is narrower than the
  // agent's 0.8 diameter; the one-way link joins x = -4.8 to x = 4.8 above it.
  lib.AddSceneText("Course", R"({ "objects": [
    { "id": "a", "name": "A", "position": [-8, -0.5, 0], "components": [ { "type": "BoxCollider", "size": [8, 1, 8] } ] },
    { "id": "plank", "name": "Plank", "position": [0, -0.5, 0], "components": [ { "type": "BoxCollider", "size": [8.2, 1, 0.6] } ] },
    { "id": "b", "name": "B", "position": [8, -0.5, 0], "components": [ { "type": "BoxCollider", "size": [8, 1, 8] } ] },
    { "id": "linkEnd", "name": "LinkEnd", "position": [4.8, 0, 0] },
    { "id": "link", "name": "Link", "position": [-4.8, 0, 0], "components": [
      { "type": "OffMeshLink", "end": {"ref": "linkEnd"}, "bidirectional": false } ] },
    { "id": "settings", "name": "Settings", "components": [ { "type": "NavMeshSettings", "cellSize": 0.25 } ] },
    { "id": "bot", "name": "Bot", "position": [-9, 0, 0], "components": [
      { "type": "Locomotion" },
      { "type": "NavAgent", "speed": 7, "angularSpeed": 200, "acceleration": 20, "stoppingDistance": 0.1,
        "radius": 0.4, "isStopped": false } ] } ] })");
  lib.AddSceneText("Bad", R"({ "objects": [
    { "id": "bot", "name": "Bot", "components": [ { "type": "NavAgent", "radius": -1 } ] },
    { "id": "link", "name": "Link", "components": [ { "type": "OffMeshLink" } ] },
    { "id": "s", "name": "S", "components": [ { "type": "NavMeshSettings", "cellSize": 0 } ] } ] })");
  EXPECT_TRUE(lib.CheckScene("Course").empty());
  const auto faults = lib.CheckScene("Bad");
  // An exact count of 1 catches a fault that is reported twice as well as one that is missed.
  for (const std::string part : {"'bot': NavAgent.radius: must be greater than 0", "'link': OffMeshLink.end: is not set",
                                 "'s': NavMeshSettings.cellSize: must be greater than 0"})
    EXPECT_EQ(std::count_if(faults.begin(), faults.end(), [&](const std::string& f) { return f.find(part) != std::string::npos; }),
              1)
        << part;

  Engine e(test::TestConfig());
  lib.Attach(e);
  ASSERT_TRUE(e.LoadSceneNow("Course"));
  EXPECT_TRUE(Nav(e).lastBuild().built);
  NavAgent* agent = e.FindObject("Bot")->GetComponent<NavAgent>();
  EXPECT_FLOAT_EQ(agent->speed, 7.0f);
  EXPECT_FLOAT_EQ(agent->angularSpeed, 200.0f);
  e.Tick();
  ASSERT_TRUE(agent->SetDestination(Vec3(9, 0, 0)));
  // The pending test comes first, so the remaining distance is read only once the path is there.
  EXPECT_TRUE(e.RunUntil([&] { return !agent->pathPending() && agent->remainingDistance() <= 0.2f; }, 12.0));
  EXPECT_GT(agent->transform().position().x, 8.0f);
  // The streamed message is evaluated only when the check fails, so back() is not called on an
  // empty log.
  EXPECT_EQ(e.log().ErrorCount(), 0u) << e.log().Recent().back().text;
}

}  // namespace
}  // namespace pr
