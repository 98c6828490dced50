#pragma once
// What the physics world keeps for its colliders and bodies, shared by its sources
// (PhysicsWorld.cpp: registration and the step; PhysicsSync.cpp: colliders and bodies
// kept in step with their objects; TriggerTracking.cpp: trigger pairs and their events;
// PhysicsQueries.cpp: casts and overlaps). Not for use outside the physics module.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/Component.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/ShapeMath.h"
#include "platform/physics/DynamicsWorld.h"

namespace pr::physics_detail {

// Collision groups in the Bullet world. Triggers are not in it at all: they are paired
// by our own pass, so the solver never sees them.
constexpr int kStaticGroup = 1;
constexpr int kKinematicGroup = 2;
constexpr int kDynamicGroup = 4;
constexpr int kQueryGroup = 8;
constexpr int kSolidGroups = kStaticGroup | kKinematicGroup | kDynamicGroup;

constexpr float kMinExtent = 1e-4f;

struct ShapeParams {
  float a = 0, b = 0, c = 0;
  bool operator==(const ShapeParams&) const = default;
};

inline bool SamePose(const btTransform& x, const btTransform& y) {
  return x.getOrigin() == y.getOrigin() && x.getRotation() == y.getRotation();
}

// An object's world pose in one walk up the hierarchy (the same sums as Transform's).
struct Pose {
  Vec3 p{0.0f};
  Quat q = QuatIdentity();
  Vec3 s{1.0f};
  bool operator==(const Pose&) const = default;
};

inline bool IsFinite(const Pose& w) {
  return std::isfinite(w.p.x + w.p.y + w.p.z + w.q.w + w.q.x + w.q.y + w.q.z + w.s.x + w.s.y + w.s.z);
}

// Transform::parent, inlined for the walks below.
inline Transform* ParentOf(const Transform& t) {
  SceneObject* p = t.gameObject().parentObject();
  return p ? &p->transform() : nullptr;
}

// Whether `q * (s * offset)` is exactly +0 in every part: an offset of +0 (most children sit
// at their parent's origin) under a finite turn and a scale without a sign bit or an
// infinity. Every product in the turn is then a zero and its last sum is +0 + (+-0).
inline bool TurnedOffsetIsPlusZero(const Vec3& offset, const Quat& q, const Vec3& s) {
  std::uint32_t bits[3];
  std::memcpy(bits, &offset, sizeof bits);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  return (bits[0] | bits[1] | bits[2]) == 0 && !std::signbit(s.x) && !std::signbit(s.y) && !std::signbit(s.z) &&
         s.x < kInf && s.y < kInf && s.z < kInf && std::isfinite(q.w + q.x + q.y + q.z);
}

// The pose from a chain of transforms, the object first and the top last.
inline Pose ChainPose(const Transform* const* chain, int n) {
  Pose w{chain[n - 1]->localPosition(), chain[n - 1]->localRotation(), chain[n - 1]->localScale()};
  for (int i = n - 2; i >= 0; --i) {
    const Transform& c = *chain[i];
    if (TurnedOffsetIsPlusZero(c.localPosition(), w.q, w.s))
      w.p = w.p + Vec3(0.0f);  // the same sum, without turning a zero
    else
      w.p = w.p + w.q * (w.s * c.localPosition());
    w.q = w.q * c.localRotation();
    w.s = w.s * c.localScale();
  }
  return w;
}

inline Pose WorldPose(const Transform& t) {
  const Transform* chain[32];
  int n = 0;
  for (const Transform* x = &t; x; x = ParentOf(*x)) {
    if (n == 32) {  // deeper than any course: the slow, exact way
      return {t.position(), t.rotation(), t.lossyScale()};
    }
    chain[n++] = x;
  }
  return ChainPose(chain, n);
}

// What the world keeps for one collider.
struct ColliderSlot {
  Collider* collider = nullptr;
  std::uint64_t id = 0;
  bool dirty = true;        // (re)build its Bullet side on the next step
  bool inBullet = false;
  SceneObject* root = nullptr;
  Rigidbody* body = nullptr;  // the root's Rigidbody, if any
  bool dynamicPart = false;   // part of a dynamic body's compound shape
  bool trigger = false;
  ShapeParams params;
  std::unique_ptr<btConvexShape> shape;
  std::unique_ptr<btCollisionObject> object;  // static or kinematic solids
  btDbvtNode* leaf = nullptr;                 // static triggers
  btTransform pose = btTransform::getIdentity();
  btTransform prevPose = btTransform::getIdentity();  // at the last trigger pass
  bool havePrev = false;
  bool teleported = false;
  int layer = 0;
  Pose objectPose;        // the object's world pose when `pose` was taken
  Vec3 center{0.0f};      // the collider's centre then
  Vec3 dims{0.0f};        // and its own sizes (DimsOf), from which `params` came
  ShapeKind kind = ShapeKind::Box;
  bool haveObjectPose = false;
  bool badPoseLogged = false;
  // The object and its parents up to `root` (or the top) when it was classified; 0: too
  // deep to keep. While the chain is unchanged and the slot clean, `root` still holds.
  static constexpr int kChain = 8;
  const SceneObject* chain[kChain] = {};
  int chainLength = 0;
  // The object's transform and its parents' with the sum of their change counts when the
  // world pose was last taken (`objectPose`); no length: too deep to keep.
  Transform* stampChain[kChain] = {};
  int stampLength = 0;
  std::uint64_t stamp = 0;
  // The chain watched for changes while the collider is static (the world then looks at it
  // only on steps where something in such a chain changed).
  Transform* watchChain[kChain] = {};
  int watchLength = 0;
  // The trigger pass's bounds of `shape` at `boundsPose` (one step's end is the next
  // step's start).
  const btConvexShape* boundsShape = nullptr;
  btTransform boundsPose;
  btVector3 boundsLo, boundsHi;
  bool boundsAtPrev = false;  // `boundsPose` is (the same transform as) `prevPose`
  // For a collider that moves with a body: the static triggers whose bounds meet a box
  // around its bounds (`nearLo`..`nearHi`) while the static trigger tree was at `nearEpoch`.
  // While its bounds stay in that box, its candidates are among these.
  std::vector<ColliderSlot*> nearTriggers;
  btVector3 nearLo, nearHi;
  std::uint64_t nearEpoch = 0;
};

// The counts alone tell: a transform that gets another parent counts that as a change of
// its own, and the transforms of the chain outlive the collider's slot (destroying an
// object removes the colliders below it first).
inline bool StampHolds(const ColliderSlot& s) {
  if (s.stampLength == 0) return false;
  std::uint64_t sum = 0;
  for (int i = 0; i < s.stampLength; ++i) sum += s.stampChain[i]->changes();
  return sum == s.stamp;
}

// WorldPose, recording the slot's stamp on the way.
inline Pose TakePose(ColliderSlot& s) {
  Transform& t = s.collider->transform();
  Transform* chain[32];
  int n = 0;
  std::uint64_t sum = 0;
  s.stampLength = 0;
  s.stamp = 0;
  for (Transform* x = &t; x; x = ParentOf(*x)) {
    if (n == 32) return {t.position(), t.rotation(), t.lossyScale()};
    chain[n++] = x;
    sum += x->changes();
  }
  if (n <= ColliderSlot::kChain) {
    std::copy(chain, chain + n, s.stampChain);
    s.stampLength = n;
    s.stamp = sum;
  }
  return ChainPose(chain, n);
}

inline void RecordChain(ColliderSlot& s) {
  s.chainLength = 0;
  for (const SceneObject* o = &s.collider->gameObject(); o; o = o->parentObject()) {
    if (s.chainLength == ColliderSlot::kChain) {
      s.chainLength = 0;
      return;
    }
    s.chain[s.chainLength++] = o;
    if (o == s.root) return;
  }
}

inline bool ChainHolds(const ColliderSlot& s) {
  if (s.chainLength == 0) return false;
  const SceneObject* o = &s.collider->gameObject();
  for (int i = 0; i < s.chainLength; ++i, o = o->parentObject())
    if (o != s.chain[i]) return false;
  // Up to the root, or past the top.
  return s.root ? true : o == nullptr;
}

struct BodySlot {
  Rigidbody* body = nullptr;
  bool dirty = true;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btSphereShape> placeholder;
  std::unique_ptr<btRigidBody> rb;
  // The pose last written to the object (as its numbers: the matrix is made when asked).
  Vec3 writtenPosition{0.0f};
  Quat writtenRotation = QuatIdentity();
  // The settings last given to `rb`.
  bool settingsSet = false;
  float drag = 0.0f;
  bool freezeRotation = false, useGravity = false;
  Vec3 gravity{0.0f};
  Vec3 lastPosition{0.0f};
  bool haveLast = false;
  ColliderSlot* firstPart = nullptr;
  bool wasKinematic = false;
};

// A collider that moves with a body, as the trigger pass sees it in one step.
struct TriggerMover {
  ColliderSlot* s;   // at `s->pose`
  btVector3 lo, hi;  // bounds swept over the step
  bool swept;
  bool trigger;
};

struct TriggerEvent {
  enum Kind { Enter, Stay, Exit } kind;
  std::uint64_t trigger, other;
  bool done = false;
};

inline bool ActiveBody(const Rigidbody* b) { return b && !b->IsDestroyed() && b->isActiveAndEnabled(); }

// Where a collider's shape is and how big, from its object's world pose.
inline ShapeParams ShapeOf(const Collider& c, ShapeKind kind, const Pose& w) {
  const Vec3 s = glm::abs(w.s);
  switch (kind) {
    case ShapeKind::Box: {
      const Vec3 h = static_cast<const BoxCollider&>(c).size * s * 0.5f;
      return {h.x, h.y, h.z};
    }
    case ShapeKind::Sphere:
      return {static_cast<const SphereCollider&>(c).radius * std::max({s.x, s.y, s.z}), 0, 0};
    case ShapeKind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      return {cap.radius * std::max(s.x, s.z), cap.height * s.y, 0};
    }
  }
  return {};
}

// The shape's own numbers, before the object's scale: what ShapeOf reads besides the pose.
[[gnu::always_inline]] inline Vec3 DimsOf(const Collider& c, ShapeKind kind) {
  switch (kind) {
    case ShapeKind::Box: return static_cast<const BoxCollider&>(c).size;
    case ShapeKind::Sphere: return Vec3(static_cast<const SphereCollider&>(c).radius, 0.0f, 0.0f);
    case ShapeKind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      return Vec3(cap.radius, cap.height, 0.0f);
    }
  }
  return Vec3(0.0f);
}

inline btTransform ShapePose(const Collider& c, const Pose& w) {
  return ToBt(w.p + w.q * (c.center * glm::abs(w.s)), w.q);
}

inline std::unique_ptr<btConvexShape> MakeShape(ShapeKind kind, const ShapeParams& p) {
  auto pos = [](float f) { return std::isfinite(f) ? std::max(f, kMinExtent) : kMinExtent; };
  switch (kind) {
    case ShapeKind::Box: {
      auto box = std::make_unique<btBoxShape>(btVector3(pos(p.a), pos(p.b), pos(p.c)));
      box->setMargin(std::min(0.04f, 0.25f * std::min({pos(p.a), pos(p.b), pos(p.c)})));
      return box;
    }
    case ShapeKind::Sphere:
      return std::make_unique<btSphereShape>(pos(p.a));
    case ShapeKind::Capsule: {
      const float r = pos(p.a);
      return std::make_unique<btCapsuleShape>(r, std::max(pos(p.b) - 2.0f * r, 0.0f));
    }
  }
  return nullptr;
}

// Bullet's general distance between two convex shapes (negative when they overlap; very
// large when the solver finds nothing).
inline float GjkDistance(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btGjkPairDetector gjk(&a, &b, &simplex, &epa);
  btDiscreteCollisionDetectorInterface::ClosestPointInput in;
  in.m_transformA = ta;
  in.m_transformB = tb;
  btPointCollector out;
  gjk.getClosestPoints(in, out, nullptr);
  return out.m_hasResult ? out.m_distance : BT_LARGE_FLOAT;
}

// Bullet's general test, for pairs the direct ones below do not cover.
inline bool GjkOverlap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
  return GjkDistance(a, ta, b, tb) < 0;
}

// A capsule or a sphere as a segment with a radius (in world space), or false.
inline bool AsSegment(const btConvexShape& c, const btTransform& t, shape::Segment& seg, float& radius) {
  seg.centre = FromBt(t.getOrigin());
  if (c.getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    seg.half = 0.0f;
    radius = static_cast<const btSphereShape&>(c).getRadius();
    return true;
  }
  if (c.getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
    const auto& cap = static_cast<const btCapsuleShape&>(c);
    seg.axis = FromBt(t.getBasis().getColumn(cap.getUpAxis()));
    seg.half = cap.getHalfHeight();
    radius = cap.getRadius();
    return true;
  }
  return false;
}

// For the pairs with direct tests (capsules and spheres against each other and against
// boxes, the same geometry as Bullet's: a box shrunk by its margin, with the margin added),
// the distance between their cores and the distance under which they overlap; false for
// other pairs.
inline bool DirectGap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb,
                      float& distance, float& reach) {
  shape::Segment sa, sb;
  float ra = 0, rb = 0;
  const bool segA = AsSegment(a, ta, sa, ra);
  const bool segB = AsSegment(b, tb, sb, rb);
  if (segA && segB) {
    distance = shape::SegmentSegmentDistance(sa, sb);
    reach = ra + rb;
    return true;
  }
  if (segA != segB && (a.getShapeType() == BOX_SHAPE_PROXYTYPE || b.getShapeType() == BOX_SHAPE_PROXYTYPE)) {
    const auto& box = static_cast<const btBoxShape&>(segA ? b : a);
    const btTransform& tbox = segA ? tb : ta;
    shape::Segment seg = segA ? sa : sb;
    seg.centre = FromBt(tbox.invXform(ToBt(seg.centre)));
    seg.axis = FromBt(ToBt(seg.axis) * tbox.getBasis());
    distance = shape::SegmentBox(seg, FromBt(box.getHalfExtentsWithoutMargin())).distance;
    reach = (segA ? ra : rb) + box.getMargin();
    return true;
  }
  return false;
}

// Whether two shapes overlap (closer than touching), as GjkOverlap decides it.
inline bool Overlap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
  float distance, reach;
  if (DirectGap(a, ta, b, tb, distance, reach)) return distance < reach;
  return GjkOverlap(a, ta, b, tb);
}

// The distance between two shapes (negative when they overlap) where DirectGap covers the
// pair; false for other pairs.
inline bool DirectDistance(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb,
                           float& d) {
  float distance, reach;
  if (!DirectGap(a, ta, b, tb, distance, reach)) return false;
  d = distance - reach;
  return true;
}

// Whether `a`, moving from `from` to `to`, touches `b` on the way.
inline bool SweepHits(const btConvexShape& a, const btTransform& from, const btTransform& to, const btConvexShape& b,
               const btTransform& tb) {
  // Bullet's cast below advances by the distance at the start over the motion's length
  // towards `b`: from farther away than the motion is long it gives up at its first step.
  // The direct distance tells that for the common pairs without running the cast (with
  // room for the cast's own tolerance, which only ever finds the distance longer).
  float start;
  if (DirectDistance(a, from, b, tb, start)) {
    const float motion = (to.getOrigin() - from.getOrigin()).length();
    if (start > 1.01f * motion + 0.01f) return false;
    // The cast moves `a` as it is at `from` (its turn left out), so the distance along the
    // way is convex and changes no faster than the motion: it stays above (start + end -
    // motion) / 2, with `end` the distance at the end of that move.
    float end;
    if (DirectDistance(a, btTransform(from.getBasis(), to.getOrigin()), b, tb, end) && start + end > 1.01f * motion + 0.02f)
      return false;
  }
  btVoronoiSimplexSolver simplex;
  btGjkConvexCast cast(&a, &b, &simplex);
  btConvexCast::CastResult result;
  // A touch right at the end of the motion is not a crossing: the end pose decides that.
  return cast.calcTimeOfImpact(from, to, tb, tb, result) && result.m_fraction < btScalar(0.999);
}

// Bullet's bounds of the shape; a capsule's (every character's) inline, not through its vtable.
inline void Aabb(const btConvexShape& s, const btTransform& t, btVector3& lo, btVector3& hi) {
  if (s.getShapeType() == CAPSULE_SHAPE_PROXYTYPE)
    static_cast<const btCapsuleShape&>(s).btCapsuleShape::getAabb(t, lo, hi);
  else
    s.getAabb(t, lo, hi);
}

// Whether the box `lo`..`hi` holds the box `innerLo`..`innerHi`.
inline bool Within(const btVector3& lo, const btVector3& hi, const btVector3& innerLo, const btVector3& innerHi) {
  return lo.x() <= innerLo.x() && lo.y() <= innerLo.y() && lo.z() <= innerLo.z() && innerHi.x() <= hi.x() &&
         innerHi.y() <= hi.y() && innerHi.z() <= hi.z();
}

// The same transform, bit for bit (the same bounds then).
inline bool SameTransform(const btTransform& x, const btTransform& y) {
  const btMatrix3x3& a = x.getBasis();
  const btMatrix3x3& b = y.getBasis();
  return x.getOrigin() == y.getOrigin() && a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The collider's bounds at `pose`, kept for the next ask.
inline void SlotAabb(ColliderSlot& s, const btTransform& pose, btVector3& lo, btVector3& hi) {
  if (s.boundsShape != s.shape.get() || !SameTransform(s.boundsPose, pose)) {
    Aabb(*s.shape, pose, s.boundsLo, s.boundsHi);
    s.boundsShape = s.shape.get();
    s.boundsPose = pose;
    s.boundsAtPrev = false;
  }
  lo = s.boundsLo;
  hi = s.boundsHi;
}

// A collider's body root: the nearest object at or above it with an active Rigidbody, or
// a character root.
struct Classified {
  SceneObject* root = nullptr;
  Rigidbody* body = nullptr;
};

inline Classified Classify(const PhysicsWorld& w, const Collider& c) {
  for (SceneObject* o = &c.gameObject(); o; o = o->parentObject()) {
    for (Rigidbody* rb : o->GetComponents<Rigidbody>())
      if (ActiveBody(rb)) return {o, rb};
    if (w.IsCharacterRoot(*o)) return {o, nullptr};
  }
  return {};
}

// A solid as the character casts see it, with what their exact tests need read once.
struct CastSolid {
  const btCollisionObject* object;
  const ColliderSlot* slot;
  btVector3 lo, hi;  // the shape's bounds at its pose now
  int shapeType;
  btVector3 half;  // a box's half extents without its margin
  float margin;    // a box's margin, a sphere's radius
  bool unturned;   // its basis is the identity (most of a course)
};

}  // namespace pr::physics_detail

namespace pr {

struct PhysicsWorld::Impl : TransformWatcher {
  using ColliderSlot = physics_detail::ColliderSlot;
  using BodySlot = physics_detail::BodySlot;
  using TriggerEvent = physics_detail::TriggerEvent;

  // Bullet's default pools hold 4096 contact manifolds and as many pair algorithms, some 4 MB
  // cleared at every start; a course uses far fewer, and past the pool Bullet allocates.
  static btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
  }
  btDefaultCollisionConfiguration config{PoolSizes()};
  // Barrels are spheres and courses boxes: direct contacts for those pairs (DynamicsWorld.h).
  physics_detail::SphereBoxContact::CreateFunc sphereBox, boxSphere;
  physics_detail::SphereSphereContact::CreateFunc sphereSphere;
  btCollisionDispatcher dispatcher{&config};
  std::unique_ptr<btDbvtBroadphase> broadphase;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<physics_detail::DynamicsWorld> world;
  btDbvt staticTriggers;

  std::map<std::uint64_t, std::unique_ptr<ColliderSlot>> colliders;  // by id: creation order
  std::map<std::uint64_t, std::unique_ptr<BodySlot>> bodies;         // by body sequence
  std::map<const Rigidbody*, std::uint64_t> bodyIds;
  std::vector<ColliderSlot*> ordered;  // `colliders` as a flat list, rebuilt on change
  bool orderDirty = true;
  std::uint64_t nextCollider = 1;
  std::uint64_t nextBody = 1;
  std::map<const SceneObject*, int> characterRoots;

  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  std::vector<Pair> pairs;  // overlapping now, sorted
  std::uint64_t pairsEnded = 0;  // counts the pairs ended by a removal
  std::vector<TriggerEvent> events;
  bool dispatching = false;
  // The trigger pass's working lists (TriggerTracking.cpp), kept for their room.
  std::vector<physics_detail::TriggerMover> movers;
  std::vector<Pair> nowPairs, passedPairs;
  std::vector<std::uint64_t> pairKeys;  // SortPairs' room
  std::vector<const btDbvtNode*> treeStack;
  std::vector<std::pair<btScalar, std::uint32_t>> sweepOrder;  // movers by their lower bound along
  int sweepAxis = -1;                                           // this axis
  std::uint64_t staticTriggersEpoch = 1;  // bumped when a static trigger comes, goes or moves
  // Colliders that moved with a body when last classified, by id (SyncColliders keeps it),
  // and the same by their body root, for placements.
  std::vector<ColliderSlot*> moving;
  std::unordered_map<const SceneObject*, std::vector<ColliderSlot*>> movingByRoot;
  // Bumped whenever a solid in the Bullet world moves, comes, goes or changes how queries
  // filter it; what a query learnt under an older count is stale.
  std::uint64_t solidsEpoch = 1;
  // Bumped whenever a static solid comes, goes or moves, or layers change how queries
  // filter: what a query learnt of the static course under an older count is stale.
  std::uint64_t staticEpoch = 1;
  // Bumped whenever a solid leaves the Bullet world (as each one does before it joins).
  std::uint64_t membersEpoch = 1;
  // What the character casts and overlap tests look at (PhysicsQueries.cpp): the solids
  // that move with a body, read once per step, and around each character the static
  // solids, kept while the course does not change; with what the exact tests need of them.
  struct CastCandidates {
    using Solid = physics_detail::CastSolid;
    std::uint64_t movingEpoch = 0;  // `solidsEpoch` when `moving` was read
    int axis = 0;                   // `moving` is sorted along x or z by its lower bound
    float widest = 0.0f;            // the largest extent along that axis
    btVector3 movingLo{0, 0, 0}, movingHi{0, 0, 0};  // bounds of all of `moving` (inverted: none)
    std::vector<Solid> moving;
    std::uint64_t moversEpoch = 0;  // `membersEpoch` when `movers` was listed
    std::vector<const btCollisionObject*> movers;
    struct Around {
      std::uint64_t epoch = 0;  // `staticEpoch` then
      int layer = 0;
      btVector3 lo, hi;
      std::vector<Solid> statics;  // accepted for the layer
    };
    std::unordered_map<const SceneObject*, Around> around;  // nodes stay put: `recent` holds
    // The last character's entry and the last few before it, looked at before `around`: a
    // character casts a few times in a row, and the characters take turns.
    const SceneObject* lastRoot = nullptr;
    Around* last = nullptr;
    std::array<std::pair<const SceneObject*, Around*>, 8> recent{};
    std::size_t nextRecent = 0;
    Around& Of(const SceneObject* root) {
      if (last && lastRoot == root) return *last;
      lastRoot = root;
      for (const auto& [r, a] : recent)
        if (a && r == root) return *(last = a);
      last = &around[root];
      recent[nextRecent] = {root, last};
      nextRecent = (nextRecent + 1) % recent.size();
      return *last;
    }
    std::vector<const btCollisionObject*> scratch;
    // `moving` brought up to `solidsEpoch` (read again only when that moved on).
    void Moving(const btCollisionWorld& world, std::uint64_t solidsEpoch, std::uint64_t membersEpoch) {
      if (movingEpoch != solidsEpoch) ReadMoving(world, solidsEpoch, membersEpoch);
    }
    void ReadMoving(const btCollisionWorld& world, std::uint64_t solidsEpoch, std::uint64_t membersEpoch);
    const std::vector<Solid>& GatherStatics(const PhysicsWorld& w, btBroadphaseInterface& bp, std::uint64_t staticEpoch,
                                            const SceneObject* ignoreRoot, int layer, const btVector3& lo,
                                            const btVector3& hi, Around& a);
  } castCandidates;

  // Static colliders are looked at only on steps after one of them may have changed: a
  // transform in a watched chain changed, or one was marked for rebuilding. Their own
  // numbers (size, centre, trigger flag, layer) are read then; colliders that move with a
  // body are looked at on every step.
  bool rescan = true;
  std::unordered_map<const Transform*, int> watchers;  // watched transform -> slots watching

  void TransformChanged(const Transform&) override { rescan = true; }

  void Watch(ColliderSlot& s) {
    if (s.watchLength == s.stampLength && std::equal(s.stampChain, s.stampChain + s.stampLength, s.watchChain))
      return;
    Unwatch(s);
    for (int i = 0; i < s.stampLength; ++i) {
      Transform* t = s.stampChain[i];
      if (watchers[t]++ == 0) t->SetWatcher(this);
      s.watchChain[i] = t;
    }
    s.watchLength = s.stampLength;
  }
  void Unwatch(ColliderSlot& s) {
    for (int i = 0; i < s.watchLength; ++i) {
      Transform* t = s.watchChain[i];
      auto it = watchers.find(t);
      if (--it->second == 0) {
        t->SetWatcher(nullptr);
        watchers.erase(it);
      }
    }
    s.watchLength = 0;
  }

  Impl() {
    boxSphere.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &sphereSphere);
    Reset(Vec3(0, -9.81f, 0));
  }
  ~Impl() { DropAllBullet(); }

  void Reset(Vec3 gravity) {
    DropAllBullet();
    castCandidates.around.clear();
    castCandidates.last = nullptr;
    castCandidates.recent = {};
    castCandidates.nextRecent = 0;
    world.reset();
    broadphase = std::make_unique<btDbvtBroadphase>();
    // A moving body's broadphase box reaches half its size ahead along its motion: a
    // rolling barrel then moves its leaf and searches the trees every few steps, not every
    // step (the exact contacts are found by the narrow phase as before).
    broadphase->m_prediction = 0.5f;
    world = std::make_unique<physics_detail::DynamicsWorld>(&dispatcher, broadphase.get(), &solver, &config);
    world->setGravity(ToBt(gravity));
    // Static and kinematic objects are updated by hand when they move.
    world->setForceUpdateAllAabbs(false);
    // The solver stops once no contact's velocity changes by more than 1e-4 m/s in an
    // iteration: a rolling barrel's single contact settles in two or three of the ten.
    world->getSolverInfo().m_leastSquaresResidualThreshold = 1e-8f;
    for (auto& [id, s] : colliders) {
      s->dirty = true;
      s->havePrev = false;  // a new scene is no motion to sweep
    }
    rescan = true;
    for (auto& [id, b] : bodies) b->dirty = true;
  }

  void DropBullet(ColliderSlot& s) {
    ++solidsEpoch;
    Unwatch(s);
    ++staticEpoch;
    ++membersEpoch;
    if (s.object) {
      if (world) world->removeCollisionObject(s.object.get());
      s.object.reset();
    }
    if (s.leaf) {
      staticTriggers.remove(s.leaf);
      s.leaf = nullptr;
      ++staticTriggersEpoch;
    }
    s.inBullet = false;
  }
  void DropBullet(BodySlot& b) {
    ++solidsEpoch;
    ++membersEpoch;
    if (b.rb) {
      if (world) world->removeRigidBody(b.rb.get());
      b.rb.reset();
    }
    b.compound.reset();
    b.firstPart = nullptr;
  }
  void DropAllBullet() {
    for (auto& [id, s] : colliders) DropBullet(*s);
    for (auto& [id, b] : bodies) DropBullet(*b);
  }

  const std::vector<ColliderSlot*>& Ordered() {
    if (orderDirty) {
      ordered.clear();
      for (auto& [id, s] : colliders) ordered.push_back(s.get());
      orderDirty = false;
    }
    return ordered;
  }

  BodySlot* BodyOf(const Rigidbody* rb) {
    auto it = bodyIds.find(rb);
    return it == bodyIds.end() ? nullptr : bodies[it->second].get();
  }

  // The steps of PhysicsWorld::SyncColliders (PhysicsSync.cpp), with what one pass over
  // the colliders shares.
  struct ColliderPass {
    PhysicsWorld& world;
    int added = 0;            // solids that joined the Bullet world
    bool classified = false;  // which colliders move with a body may have changed
  };
  void VisitCollider(ColliderPass& pass, ColliderSlot& s);
  void VisitChanged(ColliderPass& pass, ColliderSlot& s, bool unmoved);
  void SyncCollider(ColliderPass& pass, ColliderSlot& s, bool unmoved);
  void RebuildCollider(ColliderPass& pass, ColliderSlot& s, const physics_detail::ShapeParams& params,
                       const btTransform& pose, int layer);
  void AddStaticTrigger(ColliderSlot& s, const btTransform& pose);
  void AddSolid(ColliderSlot& s, const btTransform& pose);
  void MoveCollider(ColliderSlot& s, const btTransform& pose);
  void ListMovingColliders();
  void RebalanceQueryTree(int added);
  // A body's steps: its role, then a kinematic one's velocity or a dynamic one's Bullet side.
  void SyncBody(const PhysicsWorld& world, BodySlot& b, float dt);
  void NoteKinematicChange(BodySlot& b);
  static void FollowKinematic(BodySlot& b, Vec3 pos, float dt);
  void BuildBody(BodySlot& b, Vec3 pos, Quat rot);
  static void WriteMovedBody(BodySlot& b, Vec3 pos, Quat rot);
  static void ApplyBodySettings(BodySlot& b, Vec3 gravity);

  // The steps of PhysicsWorld::TrackTriggers (TriggerTracking.cpp); the step's lists are
  // `movers`, `nowPairs`, `passedPairs` and `events`.
  void ListMovers();
  static void CatchUpPose(ColliderSlot& s);
  static void SweptBounds(ColliderSlot& s, physics_detail::TriggerMover& mv);
  void PairStaticTriggers(const PhysicsWorld& world);
  void FindNearTriggers(ColliderSlot& s, const physics_detail::TriggerMover& mv);
  void PairMovingTriggers(const PhysicsWorld& world);
  void SortSweep(int axis);
  void TestPair(const PhysicsWorld& world, ColliderSlot& trig, const btTransform& trigPose,
                const physics_detail::TriggerMover& mv, const physics_detail::TriggerMover* trigMover);
  bool WasOverlapping(const Pair& p) const { return std::binary_search(pairs.begin(), pairs.end(), p); }
  void EndMoverPass();
  void DiffPairs();
  void SortPairs(std::vector<Pair>& v);
  void DispatchEvents(PhysicsWorld& world);
  // The slots by id as well, for the lookups of every event (ids are handed out in order
  // from 1; one from past the list is looked up in `colliders`).
  static constexpr std::uint64_t kListedIds = 1u << 22;
  std::vector<ColliderSlot*> slotsById;
  void ListSlot(std::uint64_t id, ColliderSlot* s) {
    if (id >= kListedIds) return;
    if (slotsById.size() <= id) slotsById.resize(id + 1, nullptr);
    slotsById[id] = s;
  }
  Collider* ColliderById(std::uint64_t id) const {
    if (id < kListedIds) {
      const ColliderSlot* s = id < slotsById.size() ? slotsById[id] : nullptr;
      return s ? s->collider : nullptr;
    }
    auto it = colliders.find(id);
    return it == colliders.end() ? nullptr : it->second->collider;
  }
};

}  // namespace pr
