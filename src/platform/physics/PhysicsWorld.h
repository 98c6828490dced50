#pragma once
// The physics of one Engine: a Bullet world for the loaded scene (rebuilt on every scene
// load, so that a scene plays the same however the device got there), the colliders and
// bodies kept in step with their objects, trigger pair tracking, and the queries the
// character controller needs.
//
// One physics step (PhysicsStep, after every FixedUpdate):
//   1. colliders and bodies added or changed since the last step join the world, in
//      creation order; every collider follows its object's pose;
//   2. the Bullet step; dynamic bodies write their pose back to their objects;
//   3. trigger pairs: candidates from the bounds swept over the step, an exact shape test
//      (a collider that passed fully through a trigger within the step counts as an
//      enter and an exit), then enter, stay and exit events in pair order.
//
// Which colliders may pair with a trigger: only colliders that move with a body
// (Rigidbody or character); the static course never does. Layers can be kept apart with
// IgnoreLayerCollision (object layers 0..31). Gravity and layer settings last for the
// scene: a scene load goes back to the defaults before the next scene's PhysicsSettings.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/EngineService.h"
#include "platform/core/Math.h"

namespace pr {

class Collider;
class Engine;
class Rigidbody;
class SceneObject;

struct CastHit {
  float fraction = 1.0f;  // share of the way travelled before the hit, 0..1
  Vec3 point{0.0f};
  Vec3 normal{0.0f, 1.0f, 0.0f};
  Collider* collider = nullptr;
};

struct Penetration {
  Vec3 normal{0.0f};  // points out of the other collider, towards the query shape
  float depth = 0.0f;
  Collider* collider = nullptr;
};

// An upright capsule whose bottom is at the given position.
struct CapsuleShape {
  float radius = 0.4f;
  float height = 1.8f;
};

class PhysicsWorld : public EngineService {
 public:
  explicit PhysicsWorld(Engine& e);
  ~PhysicsWorld() override;

  void PhysicsStep(float dt) override;
  void SceneUnloading() override;
  void SceneLoaded() override;

  Vec3 gravity() const { return gravity_; }
  void SetGravity(Vec3 g);
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  bool LayersCollide(int layerA, int layerB) const;

  // --- queries (solid colliders only; `ignoreRoot` skips colliders of that body) -----
  bool Raycast(Vec3 from, Vec3 to, CastHit& hit, const SceneObject* ignoreRoot = nullptr);
  // Sweeps an upright capsule (bottom at `from`) to `to`; the first solid hit.
  bool CapsuleCast(const CapsuleShape& shape, Vec3 from, Vec3 to, CastHit& hit, const SceneObject* ignoreRoot);
  // Solid colliders the capsule (bottom at `at`) overlaps, deepest first; only those that
  // move with a body unless `includeStatic`.
  void CapsuleOverlaps(const CapsuleShape& shape, Vec3 at, const SceneObject* ignoreRoot, std::vector<Penetration>& out,
                       bool includeStatic = true);

  // --- what colliders and bodies tell the world --------------------------------------
  void Add(Collider& c);
  void Remove(Collider& c);
  void MarkShapeDirty(Collider& c);
  void Add(Rigidbody& b);
  void Remove(Rigidbody& b);
  // A dynamic body takes its component's velocity at once.
  void PushVelocity(Rigidbody& b);
  // A character root (Locomotion) counts as a body root for the colliders below it.
  void SetCharacterRoot(SceneObject& root, bool isRoot);
  bool IsCharacterRoot(const SceneObject& obj) const;
  // The body root found when `c` last joined the world, while that still holds; false
  // when it must be looked up again.
  bool KnownBodyRoot(const Collider& c, SceneObject*& root) const;
  // The colliders below `root` were placed, not moved: no sweep for them this step.
  void Teleported(const SceneObject& root);

  // Pairs overlapping after the last step (trigger id, other id), sorted; for tests.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> OverlappingPairs() const;
  std::uint64_t stepCount() const { return steps_; }

 private:
  void MarkSubtreeDirty(const SceneObject& root);
  // The three stages of a step (PhysicsSync.cpp, TriggerTracking.cpp).
  void SyncColliders(float dt);
  void StepBodies(float dt);
  void TrackTriggers();

  struct Impl;
  Engine& engine_;
  std::unique_ptr<Impl> impl_;
  Vec3 gravity_{0.0f, -9.81f, 0.0f};
  std::uint32_t layerMask_[32];
  std::uint64_t steps_ = 0;
};

// The device's physics world (made on first use).
PhysicsWorld& Physics(Engine& e);

}  // namespace pr
