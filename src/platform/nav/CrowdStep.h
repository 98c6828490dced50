#pragma once
// The crowd's update for its common case: every agent walking along a path it already has
// (or standing without one, or with a new target its first quick search reaches), no path
// being searched or due to be searched again, and a navmesh without off-mesh connections.
// It is done with Detour's own pieces (path corridor, local boundary, obstacle avoidance
// query, and the proximity grid where its order matters) in the order and with the
// arithmetic of dtCrowd::update, so it moves the agents exactly as that would. What it
// leaves out are the checks that cannot fail while the navmesh stays the same, which it
// does for the crowd's whole life, and walls nobody reads. Every other update is
// dtCrowd::update's.
#include <vector>

#include "platform/nav/NeighbourGrid.h"

class dtCrowd;
class dtNavMesh;
class dtNavMeshQuery;
class dtPathCorridor;
class dtQueryFilter;
class dtProximityGrid;
class dtObstacleAvoidanceQuery;
struct dtCrowdAgent;

namespace pr {

// dtPathCorridor::movePosition to the bit, without the surface search where the new place
// is inside the corridor's first polygon (most moves between two updates): there the search
// would stop at once and leave the corridor's polygons as they are.
void MoveCorridor(dtPathCorridor& corridor, const float* pos, dtNavMeshQuery& query, const dtQueryFilter& filter);

class CrowdStep {
 public:
  CrowdStep() = default;
  ~CrowdStep();
  CrowdStep(const CrowdStep&) = delete;
  CrowdStep& operator=(const CrowdStep&) = delete;

  // For a crowd made with dtCrowd::init(capacity, maxAgentRadius, &mesh).
  bool Init(int capacity, float maxAgentRadius, const dtNavMesh& mesh);
  // The agent's target is about to change or the agent to go: a path search the crowd runs
  // for it is left in the crowd's queue, where it still takes turns until it is done.
  void Abandon(const dtCrowdAgent& agent);
  // The agent at `index` is about to be removed from the crowd.
  void Removed(int index);
  // One update of the crowd by `dt`: Run when Plain allows, else dtCrowd::update. True when
  // it was Run.
  bool Update(dtCrowd& crowd, float dt, const std::vector<char>* moved = nullptr);

  // Whether the crowd's next update by `dt` may be done by Run.
  bool Plain(dtCrowd& crowd, float dt);
  // One update of the crowd by `dt`. `moved[i]`, when given, is false for the agents (by
  // crowd index) whose position the update need not bring back onto the mesh: their
  // characters move themselves and the next sync puts them where they are. Without it (or
  // with every entry true) the update is dtCrowd::update's to the bit.
  void Run(dtCrowd& crowd, float dt, const std::vector<char>* moved = nullptr);
  // Finds the walls the crowd's agents would have found by now (before dtCrowd::update).
  void Flush(dtCrowd& crowd);

 private:
  bool QuickSearch(dtCrowd& crowd, int index);

  // Run's steps, in dtCrowd::update's order, with what they share in one struct.
  struct Pass;
  void ListAgents(Pass& p);
  void AdvanceReplanClocks(Pass& p);
  void TakeFoundPaths(Pass& p);
  void OptimizeTopology(Pass& p);
  void FindNeighbours(Pass& p);
  void NoteWallsDue(Pass& p, dtCrowdAgent& ag);
  void FileAgents(Pass& p);
  void FindCorners(Pass& p);
  void Steer(Pass& p);
  static void Separate(const Pass& p, dtCrowdAgent& ag, float* dvel);
  void PlanVelocities(Pass& p);
  void AvoidObstacles(Pass& p, dtCrowdAgent& ag);
  void IntegrateAll(Pass& p);
  void PushApart(Pass& p);
  static void Displacement(const Pass& p, dtCrowdAgent& ag);
  void BackOntoMesh(Pass& p);

  static constexpr int kFoundMax = 32;
  struct Found {
    int index = 0;
    float pos[3] = {0, 0, 0};
    unsigned int path[kFoundMax] = {};
    int count = 0;
  };
  std::vector<Found> found_;  // paths for new targets, found by Plain for Run

  // For the neighbour search where the order of the candidates matters: the crowd's grid
  // (Detour's, where the agents are too spread out for the table of cells).
  dtProximityGrid* grid_ = nullptr;
  NeighbourGrid cells_;
  std::vector<NeighbourGrid::Box> boxes_;
  bool inCells_ = false;  // the agents are filed in `cells_`
  float maxRadius_ = 0;
  dtObstacleAvoidanceQuery* avoidance_ = nullptr;
  bool links_ = false;
  std::vector<dtCrowdAgent*> agents_;
  std::vector<unsigned int> abandoned_;
  // An agent's walls (its local boundary) are only read for avoidance: where the crowd
  // would look for them again, the place is noted and the search done once they are read.
  struct Walls {
    bool due = false;
    unsigned int poly = 0;
    float pos[3] = {0, 0, 0};
    float range = 0;
  };
  std::vector<Walls> walls_;  // by crowd index
  // Looks for the walls where `walls` noted them.
  static void FindWalls(dtCrowdAgent& agent, Walls& walls, dtNavMeshQuery& query, const dtQueryFilter& filter);
};

}  // namespace pr
