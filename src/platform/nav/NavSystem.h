#pragma once
// The navigation of one Engine: the current scene's navmesh and the crowd of its agents.
//
// The navmesh is built from the scene's walkable static colliders (solid box, sphere and
// capsule colliders on objects that are not moved by a dynamic rigid body or a character,
// and not under a NavMeshModifier that ignores them) plus its OffMeshLinks. It is built when
// a scene that has agents or links loads, or on first use, and reused from the disk cache
// when the cache directory is set and holds a build of the same content. The build logs a
// scene without a walkable surface and every agent that stands off the navmesh, naming them.
//
// The system steers the agents (DetourCrowd; its common updates by CrowdStep) on every
// second physics step and hands each its direction on every step, just before the world
// steps. Agents held still sit the steering out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/EngineService.h"
#include "platform/core/Math.h"
#include "platform/nav/NavBuildSettings.h"
#include "platform/nav/NavGeometry.h"

class dtCrowd;
struct dtCrowdAgent;

namespace pr {

class Engine;
class NavAgent;
class NavMesh;
class CrowdStep;

class NavSystem : public EngineService {
 public:
  explicit NavSystem(Engine& engine);
  ~NavSystem() override;

  // Where built navmeshes are kept between runs; empty (the default): nowhere.
  void SetCacheDirectory(std::string dir) { cacheDir_ = std::move(dir); }
  const std::string& cacheDirectory() const { return cacheDir_; }

  // Builds (or loads) the navmesh when it is missing or out of date; false when the scene
  // has no walkable surface.
  bool EnsureNavMesh();
  // The scene changed: the next use builds again.
  void Invalidate();
  const NavMesh* navMesh() const { return mesh_.get(); }
  // The geometry the next build would use.
  NavGeometry CollectGeometry(NavBuildSettings& settings) const;

  struct BuildInfo {
    bool built = false;      // a navmesh is in use
    bool fromCache = false;  // it came from the disk cache
    std::uint64_t hash = 0;
    int polygons = 0;
    std::size_t triangles = 0;
  };
  const BuildInfo& lastBuild() const { return info_; }

  // Shortest path corners between two points near the navmesh (builds it if needed).
  bool FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners);
  // The nearest navmesh point within `maxDistance` (horizontally; vertically twice that).
  bool SamplePosition(const Vec3& p, float maxDistance, Vec3& onMesh);

  void PhysicsStep(float dt) override;
  void SceneUnloading() override;
  void SceneLoaded() override;

 private:
  friend class NavAgent;
  void Add(NavAgent& a);
  void Remove(NavAgent& a);
  void Request(NavAgent& a);
  void Release(NavAgent& a);
  bool Place(NavAgent& a, const Vec3& position);
  void Sync(NavAgent& a);
  bool Rests(const NavAgent& a) const;
  bool Threatened(const dtCrowdAgent& ag) const;
  void FollowLink(NavAgent& a, float dt);
  void Drive(NavAgent& a, Vec3 velocity, float dt);
  void Steer(NavAgent& a, float dt);
  void Coast(const std::vector<NavAgent*>& agents, float dt);
  void Advance(NavAgent& a, float dt);
  Vec3 Rejoin(NavAgent& a);
  void DropCrowd();
  void Abandon(int crowdIndex);
  dtCrowdAgent* Agent(int index) const;
  void Error(const std::string& text);
  float RemainingDistance(const NavAgent& a) const;
  bool BeyondStopping(const NavAgent& a, const dtCrowdAgent& ag) const;
  bool PathPending(const NavAgent& a) const;
  bool EnsureCrowd();
  void UpdateParams(NavAgent& a);
  void CheckAgentsOnMesh();
  void CheckLinks(const NavGeometry& g);
  void ShutDown();

  Engine& engine_;
  std::string cacheDir_;
  std::unique_ptr<NavMesh> mesh_;
  bool dirty_ = true;
  bool buildFailed_ = false;
  BuildInfo info_;
  NavBuildSettings settings_;
  dtCrowd* crowd_ = nullptr;
  dtCrowdAgent* agents0_ = nullptr;  // the crowd's agents, by index
  float horizon_ = 0.0f;              // of the crowd's avoidance
  std::unique_ptr<CrowdStep> crowdStep_;  // the crowd's plain updates
  int crowdCapacity_ = 0;
  std::vector<NavAgent*> agents_;
  std::vector<NavAgent*> stepAgents_;   // the agents as the current step began
  std::vector<dtCrowdAgent*> resting_;  // sitting out the current crowd update
  std::vector<char> onMesh_;            // by crowd index: the update keeps it on the mesh
  std::uint64_t step_ = 0;
};

// The device's navigation.
NavSystem& Nav(Engine& engine);

}  // namespace pr
