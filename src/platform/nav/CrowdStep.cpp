#include "platform/nav/CrowdStep.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>
#include <DetourProximityGrid.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pr {

namespace {
// The crowd's own constants.
constexpr float kReplanDelay = 1.0f;     // s, before a path that stops short is searched again
constexpr int kCheckLookahead = 10;      // corridor polygons
constexpr float kTopologyEvery = 0.5f;   // s between an agent's topology optimisations
constexpr float kCollisionResolve = 0.7f;
constexpr int kMaxQueried = 32;          // neighbour candidates from the grid

bool Steering(const dtCrowdAgent& ag) {
  return ag.targetState != DT_CROWDAGENT_TARGET_NONE && ag.targetState != DT_CROWDAGENT_TARGET_VELOCITY;
}

int AddNeighbour(int idx, float dist, dtCrowdNeighbour* neis, int nneis, int maxNeis) {
  dtCrowdNeighbour* nei = nullptr;
  if (!nneis) {
    nei = &neis[nneis];
  } else if (dist >= neis[nneis - 1].dist) {
    if (nneis >= maxNeis) return nneis;
    nei = &neis[nneis];
  } else {
    int i = 0;
    for (; i < nneis; ++i)
      if (dist <= neis[i].dist) break;
    const int tgt = i + 1;
    const int n = std::min(nneis - i, maxNeis - tgt);
    if (n > 0) std::memmove(&neis[tgt], &neis[i], sizeof(dtCrowdNeighbour) * static_cast<std::size_t>(n));
    nei = &neis[i];
  }
  std::memset(nei, 0, sizeof(dtCrowdNeighbour));
  nei->idx = idx;
  nei->dist = dist;
  return std::min(nneis + 1, maxNeis);
}

// Whether `ag` is within `self`'s query range, and its level distance squared when it is.
bool InQueryRange(const dtCrowdAgent& self, const dtCrowdAgent& ag, float& distSqr) {
  if (&ag == &self) return false;
  float diff[3];
  dtVsub(diff, self.npos, ag.npos);
  if (dtMathFabsf(diff[1]) >= (self.params.height + ag.params.height) / 2.0f) return false;
  diff[1] = 0;
  distSqr = dtVlenSqr(diff);
  return !(distSqr > dtSqr(self.params.collisionQueryRange));  // as the crowd has it, NaN included
}

int Neighbours(dtCrowdAgent& self, dtCrowdAgent* const* agents, const unsigned short* ids, int nids) {
  int n = 0;
  for (int i = 0; i < nids; ++i) {
    float distSqr = 0;
    if (!InQueryRange(self, *agents[ids[i]], distSqr)) continue;
    n = AddNeighbour(ids[i], distSqr, self.neis, n, DT_CROWDAGENT_MAX_NEIGHBOURS);
  }
  return n;
}

// The same neighbours from all `n` agents in turn; `tie` is set when two of them are at
// exactly the same distance, where the grid's order decides.
int DirectNeighbours(dtCrowdAgent& self, dtCrowdAgent* const* agents, int n, bool& tie) {
  float seen[kMaxQueried];
  int nseen = 0, found = 0;
  for (int i = 0; i < n; ++i) {
    float distSqr = 0;
    if (!InQueryRange(self, *agents[i], distSqr)) continue;
    for (int k = 0; k < nseen; ++k)
      if (seen[k] == distSqr) tie = true;
    seen[nseen++] = distSqr;
    found = AddNeighbour(i, distSqr, self.neis, found, DT_CROWDAGENT_MAX_NEIGHBOURS);
  }
  return found;
}

void SmoothSteerDirection(const dtCrowdAgent& ag, float* dir) {
  if (!ag.ncorners) {
    dtVset(dir, 0, 0, 0);
    return;
  }
  const float* p0 = &ag.cornerVerts[0];
  const float* p1 = &ag.cornerVerts[std::min(1, ag.ncorners - 1) * 3];
  float dir0[3], dir1[3];
  dtVsub(dir0, p0, ag.npos);
  dtVsub(dir1, p1, ag.npos);
  dir0[1] = 0;
  dir1[1] = 0;
  const float len0 = dtVlen(dir0);
  const float len1 = dtVlen(dir1);
  if (len1 > 0.001f) dtVscale(dir1, dir1, 1.0f / len1);
  dir[0] = dir0[0] - dir1[0] * len0 * 0.5f;
  dir[1] = 0;
  dir[2] = dir0[2] - dir1[2] * len0 * 0.5f;
  dtVnormalize(dir);
}

void StraightSteerDirection(const dtCrowdAgent& ag, float* dir) {
  if (!ag.ncorners) {
    dtVset(dir, 0, 0, 0);
    return;
  }
  dtVsub(dir, &ag.cornerVerts[0], ag.npos);
  dir[1] = 0;
  dtVnormalize(dir);
}

float DistanceToGoal(const dtCrowdAgent& ag, float range) {
  if (!ag.ncorners) return range;
  if (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)
    return std::min(dtVdist2D(ag.npos, &ag.cornerVerts[(ag.ncorners - 1) * 3]), range);
  return range;
}

void Integrate(dtCrowdAgent& ag, float dt) {
  const float maxDelta = ag.params.maxAcceleration * dt;
  float dv[3];
  dtVsub(dv, ag.nvel, ag.vel);
  const float ds = dtVlen(dv);
  if (ds > maxDelta) dtVscale(dv, dv, maxDelta / ds);
  dtVadd(ag.vel, ag.vel, dv);
  if (dtVlen(ag.vel) > 0.0001f)
    dtVmad(ag.npos, ag.npos, ag.vel, dt);
  else
    dtVset(ag.vel, 0, 0, 0);
}

// The height the library finds on a ground polygon whose every vertex (its detail mesh's
// too) is at the same height: that height, to the bit, wherever in it one asks. (A height of
// -0 would come back as +0; it is left to the library.)
bool FlatHeight(const dtMeshTile& tile, const dtPoly& poly, float& h) {
  if (poly.getType() != DT_POLYTYPE_GROUND || !tile.detailMeshes || poly.vertCount == 0) return false;
  const float y = tile.verts[poly.verts[0] * 3 + 1];
  if (y == 0.0f && std::signbit(y)) return false;
  auto same = [y](float v) { return std::memcmp(&v, &y, sizeof v) == 0; };
  for (int i = 1; i < poly.vertCount; ++i)
    if (!same(tile.verts[poly.verts[i] * 3 + 1])) return false;
  const dtPolyDetail& pd = tile.detailMeshes[&poly - tile.polys];
  for (unsigned int i = 0; i < pd.vertCount; ++i)
    if (!same(tile.detailVerts[(pd.vertBase + i) * 3 + 1])) return false;
  h = y;
  return true;
}
}  // namespace

void MoveCorridor(dtPathCorridor& corridor, const float* pos, dtNavMeshQuery& query, const dtQueryFilter& filter) {
  const dtPolyRef* path = corridor.getPath();
  const int npath = corridor.getPathCount();
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  bool inside = npath > 0 && dtVisfinite(pos) &&
                dtStatusSucceed(query.getAttachedNavMesh()->getTileAndPolyByRef(path[0], &tile, &poly));
  if (inside) {
    float verts[DT_VERTS_PER_POLYGON * 3];
    const int nverts = poly->vertCount;
    for (int i = 0; i < nverts; ++i) dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    inside = dtPointInPolygon(pos, verts, nverts);
  }
  // The merge of the search's one polygon would cut the corridor back to a later visit of it.
  for (int i = 1; inside && i < npath; ++i) inside = path[i] != path[0];
  if (!inside) {
    corridor.movePosition(pos, &query, &filter);
    return;
  }
  // The corridor keeps its place in a member it only hands out read-only; the agent owns it.
  float* at = const_cast<float*>(corridor.getPos());
  float h = at[1];
  if (!FlatHeight(*tile, *poly, h)) query.getPolyHeight(path[0], pos, &h);
  at[0] = pos[0];
  at[1] = h;
  at[2] = pos[2];
}

CrowdStep::~CrowdStep() {
  dtFreeProximityGrid(grid_);
  dtFreeObstacleAvoidanceQuery(avoidance_);
}

bool CrowdStep::Init(int capacity, float maxAgentRadius, const dtNavMesh& mesh) {
  // As the crowd sizes its own.
  grid_ = dtAllocProximityGrid();
  avoidance_ = dtAllocObstacleAvoidanceQuery();
  if (!grid_ || !grid_->init(capacity * 4, maxAgentRadius * 3) || !avoidance_ || !avoidance_->init(6, 8)) return false;
  cells_.Init(capacity * 4, maxAgentRadius * 3);
  links_ = false;
  maxRadius_ = maxAgentRadius;
  for (int i = 0; i < mesh.getMaxTiles(); ++i) {
    const dtMeshTile* tile = mesh.getTile(i);
    if (tile && tile->header && tile->header->offMeshConCount > 0) links_ = true;
  }
  agents_.reserve(static_cast<std::size_t>(capacity));
  boxes_.reserve(static_cast<std::size_t>(capacity));
  walls_.assign(static_cast<std::size_t>(capacity), Walls{});
  return true;
}

void CrowdStep::FindWalls(dtCrowdAgent& ag, Walls& w, dtNavMeshQuery& query, const dtQueryFilter& filter) {
  ag.boundary.update(w.poly, w.pos, w.range, &query, &filter);
  w.due = false;
}

void CrowdStep::Removed(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < walls_.size()) walls_[static_cast<std::size_t>(index)].due = false;
}

void CrowdStep::Flush(dtCrowd& crowd) {
  dtNavMeshQuery* query = const_cast<dtNavMeshQuery*>(crowd.getNavMeshQuery());
  for (std::size_t i = 0; i < walls_.size(); ++i) {
    Walls& w = walls_[i];
    if (!w.due) continue;
    dtCrowdAgent* ag = crowd.getEditableAgent(static_cast<int>(i));
    FindWalls(*ag, w, *query, *crowd.getFilter(ag->params.queryFilterType));
  }
}

bool CrowdStep::Update(dtCrowd& crowd, float dt, const std::vector<char>* moved) {
  if (Plain(crowd, dt)) {
    Run(crowd, dt, moved);
    return true;
  }
  Flush(crowd);
  crowd.update(dt, nullptr);
  return false;
}

void CrowdStep::Abandon(const dtCrowdAgent& ag) {
  if (ag.active && ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH && ag.targetPathqRef != DT_PATHQ_INVALID)
    abandoned_.push_back(ag.targetPathqRef);
}

bool CrowdStep::Plain(dtCrowd& crowd, float dt) {
  found_.clear();
  if (links_) return false;
  // An abandoned search keeps its place in the queue until it is done and a few updates
  // more; the queue's turns are the crowd's to count.
  const dtPathQueue* queue = crowd.getPathQueue();
  std::erase_if(abandoned_, [&](unsigned int ref) { return queue->getRequestStatus(ref) == DT_FAILURE; });
  if (!abandoned_.empty()) return false;
  const dtCrowdAgent* const base = crowd.getAgent(0);
  for (int i = 0, count = crowd.getAgentCount(); i < count; ++i) {
    const dtCrowdAgent* ag = base + i;
    if (!ag->active) continue;
    if (ag->state == DT_CROWDAGENT_STATE_OFFMESH) return false;
    switch (ag->targetState) {
      case DT_CROWDAGENT_TARGET_NONE:
      case DT_CROWDAGENT_TARGET_FAILED:
        break;
      case DT_CROWDAGENT_TARGET_VALID:
        // A path that stops short of its target is searched again after a while.
        if (ag->state == DT_CROWDAGENT_STATE_WALKING && ag->targetReplanTime + dt > kReplanDelay &&
            ag->corridor.getPathCount() < kCheckLookahead && ag->corridor.getLastPoly() != ag->targetRef)
          return false;
        break;
      case DT_CROWDAGENT_TARGET_REQUESTING:
        // The crowd only asks its queue when its quick search does not reach the target.
        if (ag->state == DT_CROWDAGENT_STATE_INVALID) break;
        if (ag->targetReplan || !QuickSearch(crowd, i)) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

// The crowd's first search for a new target: a few steps of A* from where the agent is. True
// when it reached the target, and the path is kept for Run.
bool CrowdStep::QuickSearch(dtCrowd& crowd, int index) {
  constexpr int kIterations = 20;
  const dtCrowdAgent* ag = crowd.getAgent(index);
  dtNavMeshQuery* query = const_cast<dtNavMeshQuery*>(crowd.getNavMeshQuery());
  const dtQueryFilter* filter = crowd.getFilter(ag->params.queryFilterType);
  Found& f = found_.emplace_back();
  f.index = index;
  const dtPolyRef* path = ag->corridor.getPath();
  query->initSlicedFindPath(path[0], ag->targetRef, ag->npos, ag->targetPos, filter);
  query->updateSlicedFindPath(kIterations, nullptr);
  dtStatus status = query->finalizeSlicedFindPath(f.path, &f.count, kFoundMax);
  if (!dtStatusFailed(status) && f.count > 0) {
    if (f.path[f.count - 1] != ag->targetRef) {
      status = query->closestPointOnPoly(f.path[f.count - 1], ag->targetPos, f.pos, nullptr);
      if (dtStatusFailed(status)) f.count = 0;
    } else {
      dtVcopy(f.pos, ag->targetPos);
    }
  } else {
    f.count = 0;
  }
  if (!f.count) {
    dtVcopy(f.pos, ag->npos);
    f.path[0] = path[0];
    f.count = 1;
  }
  return f.path[f.count - 1] == ag->targetRef;
}

// What Run's steps share: the crowd, the update's length, and the active agents in crowd
// order (CrowdStep::agents_).
struct CrowdStep::Pass {
  dtCrowd& crowd;
  const float dt;
  const std::vector<char>* const moved;
  dtNavMeshQuery* const query;
  dtCrowdAgent* const base;  // the crowd's agent 0: an agent's crowd index is its offset
  int n = 0;                 // active agents
  bool direct = false;       // neighbours looked for among all agents, not from the grid
  bool filed = false;        // the grid holds the agents
  const dtQueryFilter* Filter(const dtCrowdAgent* ag) const { return crowd.getFilter(ag->params.queryFilterType); }
  std::size_t Index(const dtCrowdAgent* ag) const { return static_cast<std::size_t>(ag - base); }
};

namespace {
bool Walking(const dtCrowdAgent* ag) { return ag->state == DT_CROWDAGENT_STATE_WALKING; }
}  // namespace

void CrowdStep::Run(dtCrowd& crowd, float dt, const std::vector<char>* moved) {
  Pass p{crowd, dt, moved, const_cast<dtNavMeshQuery*>(crowd.getNavMeshQuery()), crowd.getEditableAgent(0)};
  ListAgents(p);
  AdvanceReplanClocks(p);
  TakeFoundPaths(p);
  OptimizeTopology(p);
  FindNeighbours(p);
  FindCorners(p);
  Steer(p);
  PlanVelocities(p);
  IntegrateAll(p);
  PushApart(p);
  BackOntoMesh(p);
}

void CrowdStep::ListAgents(Pass& p) {
  agents_.clear();
  for (int i = 0, count = p.crowd.getAgentCount(); i < count; ++i)
    if (p.base[i].active) agents_.push_back(&p.base[i]);
  p.n = static_cast<int>(agents_.size());
}

// Path validity: on an unchanged mesh only the replan clock runs (Plain saw no replan due).
void CrowdStep::AdvanceReplanClocks(Pass& p) {
  for (dtCrowdAgent* ag : agents_)
    if (Walking(ag)) ag->targetReplanTime += p.dt;
}

// New targets the quick search reached.
void CrowdStep::TakeFoundPaths(Pass& p) {
  for (const Found& f : found_) {
    dtCrowdAgent* ag = p.base + f.index;
    ag->corridor.setCorridor(f.pos, f.path, f.count);
    ag->boundary.reset();
    walls_[static_cast<std::size_t>(f.index)].due = false;
    ag->partial = false;
    ag->targetState = DT_CROWDAGENT_TARGET_VALID;
    ag->targetReplanTime = 0.0;
  }
  found_.clear();
}

// Topology: the agent longest without an optimisation, once it is due.
void CrowdStep::OptimizeTopology(Pass& p) {
  dtCrowdAgent* longest = nullptr;
  for (dtCrowdAgent* ag : agents_) {
    if (!Walking(ag) || !Steering(*ag) || !(ag->params.updateFlags & DT_CROWD_OPTIMIZE_TOPO)) continue;
    ag->topologyOptTime += p.dt;
    if (ag->topologyOptTime >= kTopologyEvery && (!longest || ag->topologyOptTime > longest->topologyOptTime))
      longest = ag;
  }
  if (!longest) return;
  longest->corridor.optimizePathTopology(p.query, p.Filter(longest));
  longest->topologyOptTime = 0;
}

// Walls to be looked for, and neighbours. The crowd files the agents in a proximity grid
// and takes each one's neighbours from the candidates it lists. Its order only tells apart
// candidates at exactly the same distance (and past its 32 candidates); short of that,
// every agent is looked at directly and the grid filled only when it is needed. An agent
// wider than the crowd was made for may overfill the grid, which then leaves agents out:
// the grid decides then too.
void CrowdStep::FindNeighbours(Pass& p) {
  p.filed = false;
  p.direct = p.n <= kMaxQueried;
  for (const dtCrowdAgent* ag : agents_) p.direct = p.direct && ag->params.radius <= maxRadius_;
  for (dtCrowdAgent* ag : agents_) {
    if (!Walking(ag)) continue;
    NoteWallsDue(p, *ag);
    bool tie = !p.direct;
    if (!tie) ag->nneis = DirectNeighbours(*ag, agents_.data(), p.n, tie);
    if (tie) {
      if (!p.filed) FileAgents(p);
      const float* pos = ag->npos;
      const float range = ag->params.collisionQueryRange;
      unsigned short ids[kMaxQueried];
      const int nids = inCells_ ? cells_.Query(pos[0] - range, pos[2] - range, pos[0] + range, pos[2] + range, ids, kMaxQueried)
                                : grid_->queryItems(pos[0] - range, pos[2] - range, pos[0] + range, pos[2] + range, ids,
                                                    kMaxQueried);
      ag->nneis = Neighbours(*ag, agents_.data(), ids, nids);
    }
    for (int j = 0; j < ag->nneis; ++j) ag->neis[j].idx = static_cast<int>(agents_[ag->neis[j].idx] - p.base);
  }
}

// Where the walls are to be found, once the agent has gone far enough from where they were
// last looked for (a boundary once found stays valid on an unchanged mesh).
void CrowdStep::NoteWallsDue(Pass& p, dtCrowdAgent& ag) {
  Walls& w = walls_[p.Index(&ag)];
  const float updateThr = ag.params.collisionQueryRange * 0.25f;
  if (!(dtVdist2DSqr(ag.npos, w.due ? w.pos : ag.boundary.getCenter()) > dtSqr(updateThr))) return;
  w.due = true;
  w.poly = ag.corridor.getFirstPoly();
  dtVcopy(w.pos, ag.npos);
  w.range = ag.params.collisionQueryRange;
}

void CrowdStep::FileAgents(Pass& p) {
  boxes_.clear();
  for (int i = 0; i < p.n; ++i) {
    const float* pos = agents_[i]->npos;
    const float r = agents_[i]->params.radius;
    boxes_.push_back({pos[0] - r, pos[2] - r, pos[0] + r, pos[2] + r});
  }
  p.filed = true;
  inCells_ = cells_.File(boxes_);
  if (inCells_) return;
  grid_->clear();
  for (int i = 0; i < p.n; ++i) {
    const NeighbourGrid::Box& b = boxes_[static_cast<std::size_t>(i)];
    grid_->addItem(static_cast<unsigned short>(i), b.minx, b.miny, b.maxx, b.maxy);
  }
}

// Corners to steer to, and a shortcut to the one after the next when it is in sight.
void CrowdStep::FindCorners(Pass& p) {
  for (dtCrowdAgent* ag : agents_) {
    if (!Walking(ag) || !Steering(*ag)) continue;
    ag->ncorners = ag->corridor.findCorners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys, DT_CROWDAGENT_MAX_CORNERS,
                                            p.query, p.Filter(ag));
    // A corridor one polygon long has no start to shortcut: the ray's polygons are merged
    // only past the first one they share with it, and that is its only one.
    if ((ag->params.updateFlags & DT_CROWD_OPTIMIZE_VIS) && ag->ncorners > 0 && ag->corridor.getPathCount() > 1) {
      const float* target = &ag->cornerVerts[std::min(1, ag->ncorners - 1) * 3];
      ag->corridor.optimizePathVisibility(target, ag->params.pathOptimizationRange, p.query, p.Filter(ag));
    }
  }
}

// The velocity each agent wants (no off-mesh connection to trigger: Plain saw a mesh
// without them), kept apart from its neighbours.
void CrowdStep::Steer(Pass& p) {
  for (dtCrowdAgent* ag : agents_) {
    if (!Walking(ag) || ag->targetState == DT_CROWDAGENT_TARGET_NONE) continue;
    float dvel[3] = {0, 0, 0};
    if (ag->targetState == DT_CROWDAGENT_TARGET_VELOCITY) {
      dtVcopy(dvel, ag->targetPos);
      ag->desiredSpeed = dtVlen(ag->targetPos);
    } else {
      if (ag->params.updateFlags & DT_CROWD_ANTICIPATE_TURNS)
        SmoothSteerDirection(*ag, dvel);
      else
        StraightSteerDirection(*ag, dvel);
      const float slowDownRadius = ag->params.radius * 2;
      const float speedScale = DistanceToGoal(*ag, slowDownRadius) / slowDownRadius;
      ag->desiredSpeed = ag->params.maxSpeed;
      dtVscale(dvel, dvel, ag->desiredSpeed * speedScale);
    }
    if (ag->params.updateFlags & DT_CROWD_SEPARATION) Separate(p, *ag, dvel);
    dtVcopy(ag->dvel, dvel);
  }
}

void CrowdStep::Separate(const Pass& p, dtCrowdAgent& ag, float* dvel) {
  const float separationDist = ag.params.collisionQueryRange;
  const float invSeparationDist = 1.0f / separationDist;
  const float separationWeight = ag.params.separationWeight;
  float w = 0;
  float disp[3] = {0, 0, 0};
  for (int j = 0; j < ag.nneis; ++j) {
    const dtCrowdAgent* nei = &p.base[ag.neis[j].idx];
    float diff[3];
    dtVsub(diff, ag.npos, nei->npos);
    diff[1] = 0;
    const float distSqr = dtVlenSqr(diff);
    if (distSqr < 0.00001f) continue;
    if (distSqr > dtSqr(separationDist)) continue;
    const float dist = dtMathSqrtf(distSqr);
    const float weight = separationWeight * (1.0f - dtSqr(dist * invSeparationDist));
    dtVmad(disp, disp, diff, weight / dist);
    w += 1.0f;
  }
  if (w > 0.0001f) {
    dtVmad(dvel, dvel, disp, 1.0f / w);
    const float speedSqr = dtVlenSqr(dvel);
    const float desiredSqr = dtSqr(ag.desiredSpeed);
    if (speedSqr > desiredSqr) dtVscale(dvel, dvel, desiredSqr / speedSqr);
  }
}

// The velocity each agent takes: the one it wants, or the best sample clear of its
// neighbours and walls.
void CrowdStep::PlanVelocities(Pass& p) {
  for (dtCrowdAgent* ag : agents_) {
    if (!Walking(ag)) continue;
    if (ag->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE)
      AvoidObstacles(p, *ag);
    else
      dtVcopy(ag->nvel, ag->dvel);
  }
}

void CrowdStep::AvoidObstacles(Pass& p, dtCrowdAgent& ag) {
  if (Walls& w = walls_[p.Index(&ag)]; w.due) FindWalls(ag, w, *p.query, *p.Filter(&ag));
  avoidance_->reset();
  for (int j = 0; j < ag.nneis; ++j) {
    const dtCrowdAgent* nei = &p.base[ag.neis[j].idx];
    avoidance_->addCircle(nei->npos, nei->params.radius, nei->vel, nei->dvel);
  }
  for (int j = 0; j < ag.boundary.getSegmentCount(); ++j) {
    const float* s = ag.boundary.getSegment(j);
    if (dtTriArea2D(ag.npos, s, s + 3) < 0.0f) continue;
    avoidance_->addSegment(s, s + 3);
  }
  avoidance_->sampleVelocityAdaptive(ag.npos, ag.params.radius, ag.desiredSpeed, ag.vel, ag.dvel, ag.nvel,
                                     p.crowd.getObstacleAvoidanceParams(ag.params.obstacleAvoidanceType), nullptr);
}

void CrowdStep::IntegrateAll(Pass& p) {
  for (dtCrowdAgent* ag : agents_)
    if (Walking(ag)) Integrate(*ag, p.dt);
}

// Agents pushed apart where they overlap, in four rounds.
void CrowdStep::PushApart(Pass& p) {
  for (int iter = 0; iter < 4; ++iter) {
    for (dtCrowdAgent* ag : agents_)
      if (Walking(ag)) Displacement(p, *ag);
    for (dtCrowdAgent* ag : agents_)
      if (Walking(ag)) dtVadd(ag->npos, ag->npos, ag->disp);
  }
}

void CrowdStep::Displacement(const Pass& p, dtCrowdAgent& ag) {
  const long idx0 = &ag - p.base;
  dtVset(ag.disp, 0, 0, 0);
  float w = 0;
  for (int j = 0; j < ag.nneis; ++j) {
    const dtCrowdAgent* nei = &p.base[ag.neis[j].idx];
    const long idx1 = nei - p.base;
    float diff[3];
    dtVsub(diff, ag.npos, nei->npos);
    diff[1] = 0;
    float dist = dtVlenSqr(diff);
    if (dist > dtSqr(ag.params.radius + nei->params.radius)) continue;
    dist = dtMathSqrtf(dist);
    float pen = (ag.params.radius + nei->params.radius) - dist;
    if (dist < 0.0001f) {
      // On top of each other: diverging directions.
      if (idx0 > idx1)
        dtVset(diff, -ag.dvel[2], 0, ag.dvel[0]);
      else
        dtVset(diff, ag.dvel[2], 0, -ag.dvel[0]);
      pen = 0.01f;
    } else {
      pen = (1.0f / dist) * (pen * 0.5f) * kCollisionResolve;
    }
    dtVmad(ag.disp, ag.disp, diff, pen);
    w += 1.0f;
  }
  if (w > 0.0001f) {
    const float iw = 1.0f / w;
    dtVscale(ag.disp, ag.disp, iw);
  }
}

// Back onto the mesh along its surface, unless its character moves itself.
void CrowdStep::BackOntoMesh(Pass& p) {
  for (dtCrowdAgent* ag : agents_) {
    if (!Walking(ag)) continue;
    if (p.moved && !(*p.moved)[p.Index(ag)]) continue;
    ag->corridor.movePosition(ag->npos, p.query, p.Filter(ag));
    dtVcopy(ag->npos, ag->corridor.getPos());
    if (!Steering(*ag)) {
      ag->corridor.reset(ag->corridor.getFirstPoly(), ag->npos);
      ag->partial = false;
    }
  }
}

}  // namespace pr
