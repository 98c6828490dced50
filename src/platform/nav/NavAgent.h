#pragma once
// Moves its character along the scene's navmesh towards a destination. The agent does not
// move the object itself: it steers (path following over the navmesh, avoidance of the other
// agents) and feeds the direction to the Locomotion on its object, so an agent-driven
// character meets hazards, ragdolls and falls like any other. Without a Locomotion it moves
// the transform directly.
//
// When the character leaves the navmesh (thrown, fallen, placed elsewhere) the agent waits
// until it is back on the mesh, finds its place again and asks for its path anew.
#include <cstdint>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace pr {

class Locomotion;
class NavSystem;

class NavAgent : public Component {
 public:
  static constexpr std::string_view kTypeName = "NavAgent";
  static void Reflect(TypeBuilder<NavAgent>& t);
  static void Validate(const NavAgent& c, Validation& v);

  float speed = 3.5f;            // top travel speed, m/s (the Locomotion's speed caps it)
  float angularSpeed = 120.0f;   // degrees per second the travel direction may turn
  float acceleration = 8.0f;     // m/s^2
  float stoppingDistance = 0.0f; // stop steering this close to the destination
  float radius = 0.5f;           // for keeping apart from the other agents
  float height = 2.0f;
  bool isStopped = false;        // holds the agent where it is; the path is kept
  bool avoidOthers = true;       // steer around other agents

  // Asks for a path to `destination`; true when the request was accepted (there is a navmesh
  // and the destination lies on or near it). The path itself is computed over the next
  // steps: pathPending() is true meanwhile.
  bool SetDestination(Vec3 destination);
  // Forgets the destination and the path.
  void ResetPath();
  // Places the character at `position` and finds its place on the navmesh there (the
  // destination is kept). The rotation is kept.
  void Warp(Vec3 position);

  bool pathPending() const;
  bool hasPath() const;
  // Distance along the path from the character to the destination; 0 without a
  // destination; +infinity while the path is not known yet. When the destination cannot be
  // reached (no link over a gap), the straight gap from the path's end is added, so an agent
  // stuck at the end of such a path never counts as arrived.
  float remainingDistance() const;
  Vec3 destination() const { return destination_; }
  // The velocity the agent asks of the character, m/s.
  Vec3 desiredVelocity() const { return desiredVelocity_; }
  bool isOnNavMesh() const { return crowdIndex_ >= 0 || traversingLink_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavSystem;

  Vec3 destination_{0.0f};
  Vec3 target_{0.0f};             // the destination on the mesh
  unsigned int targetPoly_ = 0;
  bool hasDestination_ = false;
  bool requestPending_ = false;   // destination waits for the agent to be on the mesh
  int crowdIndex_ = -1;           // index in the navigation system's crowd, -1 when off mesh
  bool resting_ = false;          // sat out the last crowd update (held still)
  Vec3 syncedPos_{0.0f};          // the character's position at the last sync
  Vec3 desiredVelocity_{0.0f};
  Vec3 lastDirection_{0.0f};      // for limiting the turn rate
  bool traversingLink_ = false;   // crossing an off-mesh link by itself
  Vec3 linkStart_{0.0f}, linkEnd_{0.0f};
  float linkTime_ = 0.0f;
  NavSystem* system_ = nullptr;
  mutable float remainingCache_ = 0.0f;
  mutable std::uint64_t remainingStep_ = ~std::uint64_t{0};
};

}  // namespace pr
