#include "platform/nav/NavSystem.h"

#include "platform/character/Locomotion.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Component.h"
#include "platform/nav/CrowdStep.h"
#include "platform/nav/NavAgent.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/nav/NavMeshCache.h"
#include "platform/nav/NavMeshSettings.h"
#include "platform/nav/OffMeshLink.h"

namespace pr {

namespace {
constexpr int kInitialCrowd = 8;
// The crowd steers on one physics step in two (25 times a second at the usual 50 Hz): a
// racer's steering changes little in 20 ms, and the characters still move every step.
constexpr std::uint64_t kSteerEvery = 2;
constexpr std::uint64_t kVisibilityEvery = 2;  // crowd updates
const Vec3 kDestinationExtents(2.0f, 4.0f, 2.0f);
// How far off the mesh a character standing on floor still walks back onto it.
const Vec3 kRejoinExtents(4.0f, 1.0f, 4.0f);

float Horizontal(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
Vec3 ToVec(const float* p) { return Vec3(p[0], p[1], p[2]); }
}  // namespace

NavSystem& Nav(Engine& engine) { return engine.Service<NavSystem>(); }

NavSystem::NavSystem(Engine& engine) : engine_(engine) {}

NavSystem::~NavSystem() {
  for (NavAgent* a : agents_) a->system_ = nullptr;
  dtFreeCrowd(crowd_);
}

void NavSystem::Error(const std::string& text) { engine_.log().Error(text); }

dtCrowdAgent* NavSystem::Agent(int index) const { return agents0_ + index; }

// --- navmesh -------------------------------------------------------------------------------

void NavSystem::Invalidate() {
  dirty_ = true;
  buildFailed_ = false;
}

bool NavSystem::EnsureNavMesh() {
  if (!dirty_) return mesh_ != nullptr;
  dirty_ = false;
  DropCrowd();
  mesh_.reset();
  info_ = BuildInfo{};

  NavBuildSettings settings;
  NavGeometry geometry = CollectGeometry(settings);
  const std::string where = "Navmesh of scene '" + engine_.sceneName() + "'";
  if (const auto faults = settings.Check(); !faults.empty()) {
    for (const auto& f : faults) Error(where + ": NavMeshSettings." + f);
    buildFailed_ = true;
    return false;
  }
  settings_ = settings;
  const std::uint64_t hash = NavContentHash(geometry, settings);
  NavMeshBytes bytes;
  std::string error;
  if (!cacheDir_.empty() && !geometry.empty()) {
    NavMeshCache cache(cacheDir_);
    if (cache.Load(hash, bytes, error)) {
      mesh_ = NavMesh::FromData(bytes, error);
      if (!mesh_) engine_.log().Warning(where + ": cached navmesh refused (" + error + "); building it again");
      info_.fromCache = mesh_ != nullptr;
    } else if (!error.empty()) {
      engine_.log().Warning(where + ": " + error + "; building it again");
    }
  }
  if (!mesh_) {
    if (!BuildNavMeshData(geometry, settings, bytes, error) || !(mesh_ = NavMesh::FromData(bytes, error))) {
      Error(where + ": " + error);
      buildFailed_ = true;
      return false;
    }
    if (!cacheDir_.empty() && !NavMeshCache(cacheDir_).Save(hash, bytes, error))
      engine_.log().Warning(where + ": navmesh not cached: " + error);
  }
  buildFailed_ = false;
  info_.built = true;
  info_.hash = hash;
  info_.polygons = mesh_->polyCount();
  info_.triangles = geometry.triangleCount();
  CheckLinks(geometry);
  CheckAgentsOnMesh();
  return true;
}

void NavSystem::CheckLinks(const NavGeometry& g) {
  for (const NavLinkDef& l : g.links) {
    const float r = l.radius > 0.0f ? l.radius : settings_.DefaultLinkRadius();
    const Vec3 ext(r, settings_.agentMaxClimb + settings_.cellHeight * 2.0f, r);
    Vec3 on;
    for (const auto& [name, p] : {std::pair{"start", l.start}, std::pair{"end", l.end}})
      if (!mesh_->Nearest(p, ext, on) || Horizontal(on, p) > r)
        Error("OffMeshLink on '" + l.owner + "': " + name + " " + LogText(p) + " is not on the navmesh");
  }
}

void NavSystem::CheckAgentsOnMesh() {
  for (NavAgent* a : agents_) {
    const Vec3 p = a->transform().position();
    const float r = std::max(1.0f, a->radius * 2.0f);
    Vec3 on;
    if (!mesh_->Nearest(p, Vec3(r, std::max(3.0f, a->height * 1.5f), r), on) || Horizontal(on, p) > r)
      Error("NavAgent on '" + a->gameObject().Path() + "': not on the navmesh at " + LogText(p));
  }
}

bool NavSystem::FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners) {
  corners.clear();
  return EnsureNavMesh() && mesh_->FindPath(from, to, corners);
}

bool NavSystem::SamplePosition(const Vec3& p, float maxDistance, Vec3& onMesh) {
  if (!EnsureNavMesh() || !(maxDistance >= 0.0f)) return false;
  const Vec3 ext(maxDistance, maxDistance * 2.0f, maxDistance);
  return mesh_->Nearest(p, ext, onMesh) && Horizontal(onMesh, p) <= maxDistance;
}

void NavSystem::SceneUnloading() { ShutDown(); }

void NavSystem::SceneLoaded() {
  ShutDown();
  const bool wanted = engine_.FindObjectOfType<NavAgent>() || engine_.FindObjectOfType<OffMeshLink>() ||
                      engine_.FindObjectOfType<NavMeshSettings>();
  if (wanted) EnsureNavMesh();
}

void NavSystem::ShutDown() {
  for (NavAgent* a : agents_) a->traversingLink_ = false;
  DropCrowd();
  mesh_.reset();
  info_ = BuildInfo{};
  Invalidate();
}

// --- crowd ---------------------------------------------------------------------------------

void NavSystem::DropCrowd() {
  // An agent crossing a link walks on to its end and joins the new crowd there.
  for (NavAgent* a : agents_) {
    a->crowdIndex_ = -1;
    a->resting_ = false;
    if (a->hasDestination_) a->requestPending_ = true;
  }
  crowdStep_.reset();
  dtFreeCrowd(crowd_);
  crowd_ = nullptr;
  agents0_ = nullptr;
  crowdCapacity_ = 0;
}

// Before the agent's target changes or the agent leaves the crowd.
void NavSystem::Abandon(int crowdIndex) {
  if (crowd_ && crowdStep_ && crowdIndex >= 0) crowdStep_->Abandon(*Agent(crowdIndex));
}

bool NavSystem::EnsureCrowd() {
  if (!EnsureNavMesh()) return false;
  const int need = static_cast<int>(agents_.size());
  if (crowd_ && need <= crowdCapacity_) return true;
  float maxRadius = settings_.agentRadius;
  for (NavAgent* a : agents_) maxRadius = std::max(maxRadius, a->radius);
  int capacity = std::max(kInitialCrowd, crowdCapacity_);
  while (capacity < need) capacity *= 2;
  DropCrowd();
  crowd_ = dtAllocCrowd();
  crowdStep_ = std::make_unique<CrowdStep>();
  const float crowdRadius = std::max(maxRadius, 2.0f);
  if (!crowd_ || !crowd_->init(capacity, crowdRadius, &mesh_->mesh()) ||
      !crowdStep_->Init(capacity, crowdRadius, mesh_->mesh())) {
    Error("Navigation: could not set up the agents' crowd");
    DropCrowd();
    return false;
  }
  crowdCapacity_ = capacity;
  // Cheap avoidance: a bit coarser than Detour's defaults, which is plenty for racers.
  dtObstacleAvoidanceParams ap = *crowd_->getObstacleAvoidanceParams(0);
  ap.adaptiveDivs = 5;
  ap.adaptiveRings = 2;
  ap.adaptiveDepth = 1;
  crowd_->setObstacleAvoidanceParams(0, &ap);
  horizon_ = ap.horizTime;
  agents0_ = crowd_->getEditableAgent(0);
  return true;
}

void NavSystem::UpdateParams(NavAgent& a) {
  if (a.crowdIndex_ < 0) return;
  dtCrowdAgentParams p{};
  p.radius = std::max(0.05f, a.radius);
  p.height = std::max(0.1f, a.height);
  p.maxAcceleration = std::max(0.0f, a.acceleration);
  p.maxSpeed = a.isStopped ? 0.0f : std::max(0.0f, a.speed);
  // Neighbours and walls within half a second at racing speed: what avoidance can still act on.
  p.collisionQueryRange = p.radius * 8.0f;
  p.pathOptimizationRange = p.radius * 30.0f;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_TOPO;
  // Shortcutting the corridor by sight is a raycast along it; a racer's corridor changes
  // slowly, so each agent does it on one crowd update in two (agents in turn).
  if ((step_ / kSteerEvery + static_cast<std::uint64_t>(a.crowdIndex_)) % kVisibilityEvery == 0)
    p.updateFlags |= DT_CROWD_OPTIMIZE_VIS;
  if (a.avoidOthers) {
    p.updateFlags |= DT_CROWD_SEPARATION;
    // Velocity sampling is most of the crowd's cost; it only pays when another agent is on
    // course to come close (walls are kept by the path corridor).
    if (Threatened(*Agent(a.crowdIndex_))) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
  }
  p.obstacleAvoidanceType = 0;
  p.separationWeight = 2.0f;
  p.queryFilterType = 0;
  crowd_->updateAgentParameters(a.crowdIndex_, &p);
}

// Whether one of the agent's neighbours (found at the last update) comes, at the agents'
// present velocities and within the avoidance horizon, closer than twice their radii.
bool NavSystem::Threatened(const dtCrowdAgent& ag) const {
  const float horizon = horizon_;
  for (int i = 0; i < ag.nneis; ++i) {
    const dtCrowdAgent* nb = Agent(ag.neis[i].idx);
    const float reach = 2.0f * (ag.params.radius + nb->params.radius);
    const float px = nb->npos[0] - ag.npos[0], pz = nb->npos[2] - ag.npos[2];
    const float vx = ag.vel[0] - nb->vel[0], vz = ag.vel[2] - nb->vel[2];
    const float vv = vx * vx + vz * vz;
    const float t = vv > 0.0f ? std::clamp((px * vx + pz * vz) / vv, 0.0f, horizon) : 0.0f;
    const float dx = px - vx * t, dz = pz - vz * t;
    if (dx * dx + dz * dz < reach * reach) return true;
  }
  return false;
}

void NavSystem::Add(NavAgent& a) {
  if (std::find(agents_.begin(), agents_.end(), &a) == agents_.end()) agents_.push_back(&a);
  a.system_ = this;
}

void NavSystem::Remove(NavAgent& a) {
  Release(a);
  a.traversingLink_ = false;
  agents_.erase(std::remove(agents_.begin(), agents_.end(), &a), agents_.end());
}

void NavSystem::Release(NavAgent& a) {
  Abandon(a.crowdIndex_);
  if (crowd_ && a.crowdIndex_ >= 0) {
    crowdStep_->Removed(a.crowdIndex_);
    crowd_->removeAgent(a.crowdIndex_);
  }
  a.crowdIndex_ = -1;
  a.resting_ = false;
  if (a.hasDestination_) a.requestPending_ = true;
}

// Finds the agent's place on the mesh at `position` and joins it to the crowd there.
bool NavSystem::Place(NavAgent& a, const Vec3& position) {
  Release(a);
  if (!crowd_ || !mesh_) return false;
  const float r = std::max(a.radius, settings_.cellSize * 2.0f);
  Vec3 on;
  if (!mesh_->Nearest(position, Vec3(r, std::max(1.0f, a.height * 0.5f), r), on) || Horizontal(on, position) > r)
    return false;
  dtCrowdAgentParams p{};
  p.radius = std::max(0.05f, a.radius);
  p.height = std::max(0.1f, a.height);
  const int idx = crowd_->addAgent(&on.x, &p);
  if (idx < 0) return false;
  a.crowdIndex_ = idx;
  UpdateParams(a);
  return true;
}

void NavSystem::Request(NavAgent& a) {
  if (!a.requestPending_ || a.crowdIndex_ < 0) return;
  a.requestPending_ = false;
  Vec3 target;
  dtPolyRef ref = 0;
  if (!mesh_->Nearest(a.destination_, kDestinationExtents, target, &ref)) {
    a.hasDestination_ = false;  // the mesh changed under it; nothing left to walk to
    return;
  }
  a.target_ = target;
  a.targetPoly_ = ref;
  Abandon(a.crowdIndex_);
  crowd_->requestMoveTarget(a.crowdIndex_, ref, &target.x);
}

// Moves the crowd's idea of the agent to where its character really is; a character that
// has left the mesh (thrown, fallen, placed elsewhere) is taken out and placed anew.
void NavSystem::Sync(NavAgent& a) {
  const Vec3 pos = a.transform().position();
  if (a.crowdIndex_ >= 0) {
    // A resting agent's corridor stays where the last sync put it.
    if (a.resting_ && pos == a.syncedPos_) return;
    dtCrowdAgent* ag = Agent(a.crowdIndex_);
    MoveCorridor(ag->corridor, &pos.x, mesh_->query(), mesh_->filter());
    dtVcopy(ag->npos, ag->corridor.getPos());
    a.syncedPos_ = pos;
    if (a.resting_) {
      // What the crowd would have done for it: keep a corridor without a target one polygon
      // long, and the corners (which the remaining distance reads) from the new place.
      if (ag->targetState == DT_CROWDAGENT_TARGET_NONE)
        ag->corridor.reset(ag->corridor.getFirstPoly(), ag->npos);
      else if (ag->targetState == DT_CROWDAGENT_TARGET_VALID)
        ag->ncorners = ag->corridor.findCorners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys,
                                                DT_CROWDAGENT_MAX_CORNERS, &mesh_->query(), &mesh_->filter());
    }
    const Vec3 got = ToVec(ag->npos);
    const float dy = pos.y - got.y;
    const float vertical = std::max(1.0f, a.height * 0.5f);
    if (Horizontal(got, pos) <= std::max(a.radius, 0.5f) && dy <= vertical && dy >= -vertical) return;
  }
  Place(a, pos);
}

// An agent held still (a bot waiting out the lobby countdown, or stopped after a hit or at
// the goal) whose path is not being searched sits the crowd's update out once the crowd has
// brought it to rest: it stands where its character stands, the other agents still see it
// and keep clear of it, and steering it would only be thrown away. Its path is kept.
bool NavSystem::Rests(const NavAgent& a) const {
  if (a.crowdIndex_ < 0 || !a.isStopped) return false;
  const dtCrowdAgent* ag = Agent(a.crowdIndex_);
  return ag->state == DT_CROWDAGENT_STATE_WALKING && dtVlenSqr(ag->vel) == 0.0f &&
         (ag->targetState == DT_CROWDAGENT_TARGET_NONE || ag->targetState == DT_CROWDAGENT_TARGET_VALID ||
          ag->targetState == DT_CROWDAGENT_TARGET_FAILED);
}

// An agent with somewhere to go whose character stands off the mesh (pushed onto floor the
// mesh does not cover, say) walks straight back to the nearest mesh point; there it is
// placed again and follows its path. A character in the air waits to land.
Vec3 NavSystem::Rejoin(NavAgent& a) {
  if (!a.hasDestination_ || a.isStopped || !mesh_) return Vec3(0.0f);
  const Locomotion* loco = a.gameObject().GetComponent<Locomotion>();
  if (!loco || !loco->IsGrounded()) return Vec3(0.0f);
  const Vec3 pos = a.transform().position();
  Vec3 on;
  if (!mesh_->Nearest(pos, kRejoinExtents, on)) return Vec3(0.0f);
  Vec3 d = on - pos;
  d.y = 0.0f;
  const float len = glm::length(d);
  if (len < 1e-3f) return Vec3(0.0f);
  return d / len * a.speed;
}

void NavSystem::PhysicsStep(float dt) {
  if (agents_.empty()) return;
  ++step_;
  if (!EnsureCrowd()) {
    for (NavAgent* a : agents_) Drive(*a, Vec3(0.0f), dt);
    return;
  }
  // A copy: driving a character never adds or removes agents, but stay safe if it does.
  stepAgents_.assign(agents_.begin(), agents_.end());
  const std::vector<NavAgent*>& agents = stepAgents_;
  if (step_ % kSteerEvery != 0) {
    Coast(agents, dt);
    return;
  }
  resting_.clear();
  // Where the crowd moves an agent whose character walks by itself is thrown away at the next
  // sync, so the crowd need not bring it back onto the mesh.
  onMesh_.assign(static_cast<std::size_t>(crowdCapacity_), 1);
  for (NavAgent* a : agents) {
    if (a->traversingLink_) continue;
    Sync(*a);
    UpdateParams(*a);
    Request(*a);
    if (a->crowdIndex_ >= 0 && a->gameObject().GetComponent<Locomotion>())
      onMesh_[static_cast<std::size_t>(a->crowdIndex_)] = 0;
    a->resting_ = Rests(*a);
    if (!a->resting_) continue;
    // Out of the crowd's steering for this update; standing still to the others.
    dtCrowdAgent* ag = Agent(a->crowdIndex_);
    ag->state = DT_CROWDAGENT_STATE_INVALID;
    dtVset(ag->vel, 0.0f, 0.0f, 0.0f);
    dtVset(ag->dvel, 0.0f, 0.0f, 0.0f);
    dtVset(ag->nvel, 0.0f, 0.0f, 0.0f);
    ag->desiredSpeed = 0.0f;
    resting_.push_back(ag);
  }
  const float crowdDt = dt * static_cast<float>(kSteerEvery);
  crowdStep_->Update(*crowd_, crowdDt, &onMesh_);
  for (dtCrowdAgent* ag : resting_) ag->state = DT_CROWDAGENT_STATE_WALKING;
  for (NavAgent* a : agents) {
    if (!a->traversingLink_ && a->crowdIndex_ >= 0) {
      const dtCrowdAgent* ag = Agent(a->crowdIndex_);
      if (ag->state == DT_CROWDAGENT_STATE_OFFMESH) {
        // Detour has moved the corridor to the far end of the link; walk there ourselves.
        a->linkStart_ = a->transform().position();
        a->linkEnd_ = ToVec(ag->corridor.getPos());
        a->linkTime_ = 0.0f;
        crowdStep_->Removed(a->crowdIndex_);
        crowd_->removeAgent(a->crowdIndex_);
        a->crowdIndex_ = -1;
        a->resting_ = false;
        a->traversingLink_ = true;
        a->requestPending_ = a->hasDestination_;
      }
    }
    Advance(*a, dt);
  }
}

// Between the crowd's updates every agent keeps the velocity the last one gave it.
void NavSystem::Coast(const std::vector<NavAgent*>& agents, float dt) {
  for (NavAgent* a : agents) Advance(*a, dt);
}

// One step of an agent's way: across a link, back onto the mesh, or as the crowd steers it.
void NavSystem::Advance(NavAgent& a, float dt) {
  if (a.traversingLink_)
    FollowLink(a, dt);
  else if (a.crowdIndex_ < 0)
    Drive(a, Rejoin(a), dt);
  else
    Steer(a, dt);
}

void NavSystem::Steer(NavAgent& a, float dt) {
  const dtCrowdAgent& ag = *Agent(a.crowdIndex_);
  Vec3 v(0.0f);
  if (!a.isStopped && a.hasDestination_) {
    v = ToVec(ag.vel);
    if (a.stoppingDistance > 0.0f && !BeyondStopping(a, ag) && RemainingDistance(a) <= a.stoppingDistance)
      v = Vec3(0.0f);
  }
  Drive(a, v, dt);
}

// Whether a steered agent is surely farther along its path than its stopping distance: the
// path the crowd's corners reach to its end is never shorter than the straight way there,
// and the margin is far beyond rounding. Spares the walk along the path on most steps.
bool NavSystem::BeyondStopping(const NavAgent& a, const dtCrowdAgent& ag) const {
  if (a.requestPending_ || ag.targetState != DT_CROWDAGENT_TARGET_VALID) return false;
  const float* end = nullptr;
  if (ag.ncorners == 0)
    end = ag.corridor.getTarget();
  else if (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)
    end = ag.cornerVerts + (ag.ncorners - 1) * 3;
  if (!end) return false;
  const Vec3 pos = a.transform().position();
  const float dx = pos.x - end[0], dz = pos.z - end[2];
  const float reach = a.stoppingDistance * 1.01f + 0.01f;
  return dx * dx + dz * dz > reach * reach;
}

void NavSystem::FollowLink(NavAgent& a, float dt) {
  const Vec3 pos = a.transform().position();
  a.linkTime_ += dt;
  const float length = Horizontal(a.linkStart_, a.linkEnd_);
  const float timeout = 2.0f + 3.0f * length / std::max(0.5f, a.speed);
  const bool there = Horizontal(pos, a.linkEnd_) <= std::max(a.radius, 0.3f) &&
                     std::abs(pos.y - a.linkEnd_.y) <= std::max(1.0f, a.height * 0.5f);
  if (there || a.linkTime_ > timeout) {
    a.traversingLink_ = false;
    Place(a, pos);
    if (a.crowdIndex_ >= 0) Request(a);
    Drive(a, Vec3(0.0f), dt);
    return;
  }
  Vec3 d = a.linkEnd_ - pos;
  d.y = 0.0f;
  const float len = glm::length(d);
  Drive(a, a.isStopped || len < 1e-4f ? Vec3(0.0f) : d / len * a.speed, dt);
}

bool NavSystem::PathPending(const NavAgent& a) const {
  if (!a.hasDestination_) return false;
  if (a.traversingLink_) return false;
  if (a.requestPending_ || a.crowdIndex_ < 0 || !crowd_) return true;
  const dtCrowdAgent* ag = Agent(a.crowdIndex_);
  return ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
         ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

float NavSystem::RemainingDistance(const NavAgent& a) const {
  constexpr float kUnknown = std::numeric_limits<float>::infinity();
  if (!a.hasDestination_) return 0.0f;
  if (!mesh_) return kUnknown;
  const Vec3 pos = a.transform().position();
  if (a.traversingLink_) {
    std::vector<Vec3> rest;
    if (!mesh_->FindPath(a.linkEnd_, a.destination_, rest)) return kUnknown;
    return Horizontal(pos, a.linkEnd_) + PathLength(rest);
  }
  if (PathPending(a)) return kUnknown;
  const dtCrowdAgent* ag = Agent(a.crowdIndex_);
  if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return kUnknown;
  const dtPathCorridor& c = ag->corridor;
  const float gap = c.getLastPoly() == a.targetPoly_ ? 0.0f : glm::length(a.target_ - ToVec(c.getTarget()));
  // The crowd's look-ahead corners usually reach the end of the path already.
  if (ag->ncorners == 0) return gap + Horizontal(pos, ToVec(c.getTarget()));
  if (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) {
    float d = gap + Horizontal(pos, ToVec(ag->cornerVerts));
    for (int i = 1; i < ag->ncorners; ++i)
      d += glm::length(ToVec(ag->cornerVerts + i * 3) - ToVec(ag->cornerVerts + (i - 1) * 3));
    return d;
  }
  constexpr int kMax = 256;
  float straight[kMax * 3];
  int n = 0;
  if (dtStatusFailed(crowd_->getNavMeshQuery()->findStraightPath(c.getPos(), c.getTarget(), c.getPath(),
                                                                   c.getPathCount(), straight, nullptr, nullptr, &n, kMax)) ||
      n == 0)
    return kUnknown;
  // From the character itself, not the crowd's slightly advanced copy of it; the first leg
  // flat, as the character's feet and the mesh surface differ by a few centimetres.
  if (n == 1) return gap + Horizontal(pos, ToVec(straight));
  float d = gap + Horizontal(pos, ToVec(straight + 3));
  for (int i = 2; i < n; ++i) d += glm::length(ToVec(straight + i * 3) - ToVec(straight + (i - 1) * 3));
  return d;
}

}  // namespace pr
