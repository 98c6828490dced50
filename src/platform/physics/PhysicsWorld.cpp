#include "platform/physics/PhysicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/core/Component.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/TriggerDispatch.h"

namespace pr {
namespace {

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

bool SamePose(const btTransform& x, const btTransform& y) {
  return x.getOrigin() == y.getOrigin() && x.getRotation() == y.getRotation();
}

// An object's world pose in one walk up the hierarchy (the same sums as Transform's).
struct Pose {
  Vec3 p{0.0f};
  Quat q = QuatIdentity();
  Vec3 s{1.0f};
  bool operator==(const Pose&) const = default;
};

Pose WorldPose(const Transform& t) {
  const Transform* chain[32];
  int n = 0;
  for (const Transform* x = &t; x; x = x->parent()) {
    if (n == 32) {  // deeper than any course: the slow, exact way
      return {t.position(), t.rotation(), t.lossyScale()};
    }
    chain[n++] = x;
  }
  Pose w{chain[n - 1]->localPosition(), chain[n - 1]->localRotation(), chain[n - 1]->localScale()};
  for (int i = n - 2; i >= 0; --i) {
    const Transform& c = *chain[i];
    w.p = w.p + w.q * (w.s * c.localPosition());
    w.q = w.q * c.localRotation();
    w.s = w.s * c.localScale();
  }
  return w;
}

}  // namespace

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
  bool haveObjectPose = false;
  bool badPoseLogged = false;
};

struct BodySlot {
  Rigidbody* body = nullptr;
  bool dirty = true;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btSphereShape> placeholder;
  std::unique_ptr<btDefaultMotionState> motion;
  std::unique_ptr<btRigidBody> rb;
  btTransform written = btTransform::getIdentity();  // pose last written to the object
  Vec3 lastPosition{0.0f};
  bool haveLast = false;
  ColliderSlot* firstPart = nullptr;
  bool wasKinematic = false;
};

struct TriggerEvent {
  enum Kind { Enter, Stay, Exit } kind;
  std::uint64_t trigger, other;
  bool done = false;
};

struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  std::unique_ptr<btDbvtBroadphase> broadphase;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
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
  std::vector<TriggerEvent> events;
  bool dispatching = false;

  Impl() { Reset(Vec3(0, -9.81f, 0)); }
  ~Impl() { DropAllBullet(); }

  void Reset(Vec3 gravity) {
    DropAllBullet();
    world.reset();
    broadphase = std::make_unique<btDbvtBroadphase>();
    world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, broadphase.get(), &solver, &config);
    world->setGravity(ToBt(gravity));
    // Static and kinematic objects are updated by hand when they move.
    world->setForceUpdateAllAabbs(false);
    for (auto& [id, s] : colliders) {
      s->dirty = true;
      s->havePrev = false;  // a new scene is no motion to sweep
    }
    for (auto& [id, b] : bodies) b->dirty = true;
  }

  void DropBullet(ColliderSlot& s) {
    if (s.object) {
      if (world) world->removeCollisionObject(s.object.get());
      s.object.reset();
    }
    if (s.leaf) {
      staticTriggers.remove(s.leaf);
      s.leaf = nullptr;
    }
    s.inBullet = false;
  }
  void DropBullet(BodySlot& b) {
    if (b.rb) {
      if (world) world->removeRigidBody(b.rb.get());
      b.rb.reset();
    }
    b.compound.reset();
    b.motion.reset();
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
};

namespace {

bool ActiveBody(const Rigidbody* b) { return b && !b->IsDestroyed() && b->isActiveAndEnabled(); }

// Where a collider's shape is and how big, from its object's world pose.
ShapeParams ShapeOf(const Collider& c, const Pose& w) {
  const Vec3 s = glm::abs(w.s);
  switch (c.kind()) {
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

btTransform ShapePose(const Collider& c, const Pose& w) {
  return ToBt(w.p + w.q * (c.center * glm::abs(w.s)), w.q);
}

void ReadPose(const Collider& c, btTransform& pose, ShapeParams& params) {
  const Pose w = WorldPose(c.transform());
  pose = ShapePose(c, w);
  params = ShapeOf(c, w);
}

std::unique_ptr<btConvexShape> MakeShape(ShapeKind kind, const ShapeParams& p) {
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

bool Overlap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btGjkPairDetector gjk(&a, &b, &simplex, &epa);
  btDiscreteCollisionDetectorInterface::ClosestPointInput in;
  in.m_transformA = ta;
  in.m_transformB = tb;
  btPointCollector out;
  gjk.getClosestPoints(in, out, nullptr);
  return out.m_hasResult && out.m_distance < 0;
}

// Whether `a`, moving from `from` to `to`, touches `b` on the way.
bool SweepHits(const btConvexShape& a, const btTransform& from, const btTransform& to, const btConvexShape& b,
               const btTransform& tb) {
  btVoronoiSimplexSolver simplex;
  btGjkConvexCast cast(&a, &b, &simplex);
  btConvexCast::CastResult result;
  // A touch right at the end of the motion is not a crossing: the end pose decides that.
  return cast.calcTimeOfImpact(from, to, tb, tb, result) && result.m_fraction < btScalar(0.999);
}

void Aabb(const btConvexShape& s, const btTransform& t, btVector3& lo, btVector3& hi) { s.getAabb(t, lo, hi); }

}  // namespace

PhysicsWorld& Physics(Engine& e) { return e.Service<PhysicsWorld>(); }

PhysicsWorld::PhysicsWorld(Engine& e) : engine_(e), impl_(std::make_unique<Impl>()) {
  for (auto& m : layerMask_) m = 0xffffffffu;
}

PhysicsWorld::~PhysicsWorld() {
  for (auto& [id, s] : impl_->colliders) s->collider->slot_ = nullptr;
  for (auto& [id, b] : impl_->bodies) b->body->slot_ = nullptr;
}

void PhysicsWorld::SetGravity(Vec3 g) {
  gravity_ = g;
  impl_->world->setGravity(ToBt(g));
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    engine_.log().Error(LogText("Physics: layer out of range 0..31: ", a, ", ", b));
    return;
  }
  if (ignore) {
    layerMask_[a] &= ~(1u << b);
    layerMask_[b] &= ~(1u << a);
  } else {
    layerMask_[a] |= 1u << b;
    layerMask_[b] |= 1u << a;
  }
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return true;
  return (layerMask_[a] >> b) & 1u;
}

// --- registration ------------------------------------------------------------------------

void PhysicsWorld::Add(Collider& c) {
  if (c.slot_) return;
  if (c.id_ == 0) c.id_ = impl_->nextCollider++;
  auto slot = std::make_unique<ColliderSlot>();
  slot->collider = &c;
  slot->id = c.id_;
  c.slot_ = slot.get();
  impl_->colliders[c.id_] = std::move(slot);
  impl_->orderDirty = true;
}

void PhysicsWorld::Remove(Collider& c) {
  auto* s = static_cast<ColliderSlot*>(c.slot_);
  if (!s) return;
  const std::uint64_t id = s->id;
  // Overlaps end now, while both colliders still exist; exits already due this step
  // are delivered now as well.
  std::vector<Impl::Pair> ending;
  auto& pairs = impl_->pairs;
  for (auto it = pairs.begin(); it != pairs.end();) {
    if (it->first == id || it->second == id) {
      ending.push_back(*it);
      it = pairs.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<Impl::Pair> dueExits;
  for (auto& ev : impl_->events) {
    if (ev.done || (ev.trigger != id && ev.other != id)) continue;
    ev.done = true;
    if (ev.kind == TriggerEvent::Exit) dueExits.emplace_back(ev.trigger, ev.other);
  }
  if (s->body) {
    if (BodySlot* b = impl_->BodyOf(s->body)) {
      b->dirty = true;
      // Its compound shape holds this collider's shape: the body leaves Bullet until the
      // next step rebuilds it, so no query meets the freed shape.
      if (s->dynamicPart) impl_->DropBullet(*b);
    }
  }
  impl_->DropBullet(*s);
  c.slot_ = nullptr;
  auto owned = std::move(impl_->colliders[id]);
  impl_->colliders.erase(id);
  impl_->orderDirty = true;
  ending.insert(ending.end(), dueExits.begin(), dueExits.end());
  for (const auto& [t, o] : ending) {
    Collider* tc = t == id ? &c : nullptr;
    Collider* oc = o == id ? &c : nullptr;
    if (!tc) {
      auto it = impl_->colliders.find(t);
      if (it != impl_->colliders.end()) tc = it->second->collider;
    }
    if (!oc) {
      auto it = impl_->colliders.find(o);
      if (it != impl_->colliders.end()) oc = it->second->collider;
    }
    if (tc && oc) SendTriggerExit(*tc, *oc);
  }
}

void PhysicsWorld::MarkShapeDirty(Collider& c) {
  if (auto* s = static_cast<ColliderSlot*>(c.slot_)) s->dirty = true;
}

void PhysicsWorld::Add(Rigidbody& b) {
  if (b.slot_) return;
  auto slot = std::make_unique<BodySlot>();
  slot->body = &b;
  slot->wasKinematic = b.isKinematic;
  b.slot_ = slot.get();
  const std::uint64_t id = impl_->nextBody++;
  impl_->bodyIds[&b] = id;
  impl_->bodies[id] = std::move(slot);
  MarkSubtreeDirty(b.gameObject());  // body roots below it change
}

void PhysicsWorld::Remove(Rigidbody& b) {
  auto* slot = static_cast<BodySlot*>(b.slot_);
  if (!slot) return;
  impl_->DropBullet(*slot);
  for (auto& [cid, s] : impl_->colliders)
    if (s->body == &b) {
      impl_->DropBullet(*s);
      s->body = nullptr;
      s->dirty = true;
    }
  MarkSubtreeDirty(b.gameObject());
  b.slot_ = nullptr;
  const std::uint64_t id = impl_->bodyIds[&b];
  impl_->bodyIds.erase(&b);
  impl_->bodies.erase(id);
}

void PhysicsWorld::PushVelocity(Rigidbody& b) {
  auto* slot = static_cast<BodySlot*>(b.slot_);
  if (!slot || !slot->rb) return;
  slot->rb->setLinearVelocity(ToBt(b.velocity_));
  slot->rb->activate(true);
}

void PhysicsWorld::MarkSubtreeDirty(const SceneObject& root) {
  for (auto& [cid, s] : impl_->colliders)
    for (const SceneObject* o = &s->collider->gameObject(); o; o = o->parentObject())
      if (o == &root) {
        s->dirty = true;
        break;
      }
}

void PhysicsWorld::SetCharacterRoot(SceneObject& root, bool isRoot) {
  if (isRoot)
    ++impl_->characterRoots[&root];
  else if (auto it = impl_->characterRoots.find(&root); it != impl_->characterRoots.end() && --it->second <= 0)
    impl_->characterRoots.erase(it);
  MarkSubtreeDirty(root);
}

bool PhysicsWorld::IsCharacterRoot(const SceneObject& obj) const { return impl_->characterRoots.count(&obj) != 0; }

void PhysicsWorld::Teleported(const SceneObject& root) {
  for (auto& [id, s] : impl_->colliders)
    if (s->root == &root) s->teleported = true;
}

// --- building the Bullet side -------------------------------------------------------------

namespace {

struct Classified {
  SceneObject* root = nullptr;
  Rigidbody* body = nullptr;
};

}  // namespace

static Classified Classify(const PhysicsWorld& w, const Collider& c) {
  for (SceneObject* o = &c.gameObject(); o; o = o->parentObject()) {
    for (Rigidbody* rb : o->GetComponents<Rigidbody>())
      if (ActiveBody(rb)) return {o, rb};
    if (w.IsCharacterRoot(*o)) return {o, nullptr};
  }
  return {};
}

void PhysicsWorld::SceneUnloading() {
  // Settings belong to a scene; the next one sets its own (PhysicsSettings).
  gravity_ = Vec3(0.0f, -9.81f, 0.0f);
  for (auto& m : layerMask_) m = 0xffffffffu;
}

void PhysicsWorld::SceneLoaded() {
  // A fresh world for every scene, filled in creation order: a scene then plays the same
  // whatever ran before it.
  impl_->Reset(gravity_);
}

// --- the step ------------------------------------------------------------------------------

void PhysicsWorld::PhysicsStep(float dt) {
  Impl& m = *impl_;
  ++steps_;

  // 1. Colliders join or follow; bodies are (re)built.
  bool added = false;
  for (ColliderSlot* sp : m.Ordered()) {
    ColliderSlot& s = *sp;
    Collider& c = *s.collider;
    const Pose w = WorldPose(c.transform());
    if (!std::isfinite(w.p.x + w.p.y + w.p.z + w.q.w + w.q.x + w.q.y + w.q.z + w.s.x + w.s.y + w.s.z)) {
      // A broken pose would poison Bullet's trees: the collider stays where it was.
      if (!s.badPoseLogged)
        engine_.log().Error("Physics: collider on '" + c.gameObject().Path() + "' has a pose that is not finite; it is held still");
      s.badPoseLogged = true;
      continue;
    }
    s.badPoseLogged = false;
    if (s.haveObjectPose && !s.dirty && w == s.objectPose && c.center == s.center &&
        c.gameObject().layer() == s.layer && c.isTrigger == s.trigger) {
      // Unmoved: only the shape's own numbers can have changed.
      if (ShapeOf(c, w) == s.params) continue;
      s.dirty = true;
    }
    s.objectPose = w;
    s.center = c.center;
    s.haveObjectPose = true;
    const btTransform pose = ShapePose(c, w);
    const ShapeParams params = ShapeOf(c, w);
    if (!(params == s.params) || !s.shape) s.dirty = true;
    const int layer = c.gameObject().layer();
    if (layer != s.layer) s.dirty = true;
    if (c.isTrigger != s.trigger) s.dirty = true;
    if (s.dirty) {
      Classified k = Classify(*this, c);
      if (s.body && (s.body != k.body || s.dynamicPart))  // the old body loses this shape
        if (BodySlot* b = m.BodyOf(s.body)) b->dirty = true;
      m.DropBullet(s);
      s.root = k.root;
      s.body = k.body;
      s.trigger = c.isTrigger;
      s.layer = layer;
      s.params = params;
      s.shape = MakeShape(c.kind(), params);
      s.dynamicPart = !s.trigger && s.body && !s.body->isKinematic && &s.body->gameObject() == &c.gameObject();
      if (s.dynamicPart) {
        if (BodySlot* b = m.BodyOf(s.body)) b->dirty = true;
      } else if (s.trigger) {
        if (!s.root) {
          btVector3 lo, hi;
          Aabb(*s.shape, pose, lo, hi);
          s.leaf = m.staticTriggers.insert(btDbvtVolume::FromMM(lo, hi), &s);
        }
      } else {
        s.object = std::make_unique<btCollisionObject>();
        s.object->setCollisionShape(s.shape.get());
        s.object->setWorldTransform(pose);
        s.object->setInterpolationWorldTransform(pose);
        s.object->setUserPointer(&s);
        const bool kinematic = s.root != nullptr;
        s.object->setCollisionFlags(kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT
                                              : btCollisionObject::CF_STATIC_OBJECT);
        m.world->addCollisionObject(s.object.get(), kinematic ? kKinematicGroup : kStaticGroup,
                                    kDynamicGroup | kQueryGroup);
        s.object->setActivationState(ISLAND_SLEEPING);
        added = true;
      }
      s.inBullet = true;
      s.dirty = false;
      s.pose = pose;
      continue;
    }
    if (SamePose(pose, s.pose)) continue;
    s.pose = pose;
    if (s.object) {
      s.object->setWorldTransform(pose);
      s.object->setInterpolationWorldTransform(pose);
      m.world->updateSingleAabb(s.object.get());
    } else if (s.leaf) {
      btVector3 lo, hi;
      Aabb(*s.shape, pose, lo, hi);
      btDbvtVolume v = btDbvtVolume::FromMM(lo, hi);
      m.staticTriggers.update(s.leaf, v);
    }
  }

  // Objects inserted one by one leave the query tree lopsided; rebalance once.
  if (added) m.broadphase->optimize();

  for (auto& [bid, bp] : m.bodies) {
    BodySlot& b = *bp;
    Rigidbody& rb = *b.body;
    const Transform& t = rb.transform();
    const Vec3 pos = t.position();
    if (rb.isKinematic != b.wasKinematic) {  // its colliders change role
      b.wasKinematic = rb.isKinematic;
      b.dirty = true;
      for (auto& [cid, s] : m.colliders)
        if (s->body == &rb) s->dirty = true;
    }
    if (rb.isKinematic) {
      if (b.rb) m.DropBullet(b);
      rb.velocity_ = b.haveLast && dt > 0 ? (pos - b.lastPosition) / dt : Vec3(0.0f);
      b.lastPosition = pos;
      b.haveLast = true;
      continue;
    }
    if (b.dirty || !b.rb) {
      m.DropBullet(b);
      b.compound = std::make_unique<btCompoundShape>();
      const Quat inv = glm::inverse(t.rotation());
      for (auto& [cid, s] : m.colliders) {
        if (!s->dynamicPart || s->body != &rb || !s->shape) continue;
        if (!b.firstPart) b.firstPart = s.get();
        const Vec3 local = inv * (FromBt(s->pose.getOrigin()) - pos);
        b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(local)), s->shape.get());
      }
      btCollisionShape* shape = b.compound.get();
      if (!b.firstPart) {
        b.placeholder = std::make_unique<btSphereShape>(0.05f);
        shape = b.placeholder.get();
      }
      const float mass = rb.mass > 0 && std::isfinite(rb.mass) ? rb.mass : 1.0f;
      btVector3 inertia(0, 0, 0);
      shape->calculateLocalInertia(mass, inertia);
      b.motion = std::make_unique<btDefaultMotionState>(ToBt(pos, t.rotation()));
      btRigidBody::btRigidBodyConstructionInfo info(mass, b.motion.get(), shape, inertia);
      b.rb = std::make_unique<btRigidBody>(info);
      b.rb->setUserPointer(b.firstPart);
      b.rb->setLinearVelocity(ToBt(rb.velocity_));
      b.rb->setAngularVelocity(ToBt(rb.angularVelocity_));
      b.rb->setActivationState(DISABLE_DEACTIVATION);
      m.world->addRigidBody(b.rb.get(), kDynamicGroup, b.firstPart ? (kSolidGroups | kQueryGroup) : 0);
      b.written = ToBt(pos, t.rotation());
      b.dirty = false;
    } else {
      const btTransform now = ToBt(pos, t.rotation());
      if (!SamePose(now, b.written)) {  // moved by code: it goes there
        b.rb->setWorldTransform(now);
        b.rb->setInterpolationWorldTransform(now);
        b.motion->setWorldTransform(now);
        b.written = now;
      }
    }
    b.rb->setDamping(std::clamp(rb.drag, 0.0f, 1.0f), 0.05f);
    b.rb->setAngularFactor(rb.freezeRotation ? 0.0f : 1.0f);
    if (rb.useGravity) {
      b.rb->setFlags(b.rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      b.rb->setGravity(ToBt(gravity_));
    } else {
      b.rb->setFlags(b.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      b.rb->setGravity(btVector3(0, 0, 0));
    }
  }

  // 2. The Bullet step, then dynamic bodies move their objects. Without dynamic bodies
  // there is nothing to solve: queries and triggers only need the bounds kept above.
  bool anyDynamic = false;
  for (auto& [bid, bp] : m.bodies) anyDynamic = anyDynamic || bp->rb != nullptr;
  if (anyDynamic) m.world->stepSimulation(dt, 0, dt);
  for (auto& [bid, bp] : m.bodies) {
    BodySlot& b = *bp;
    if (!b.rb) continue;
    const btTransform& tr = b.rb->getWorldTransform();
    Transform& t = b.body->transform();
    t.SetPositionAndRotation(FromBt(tr.getOrigin()), FromBt(tr.getRotation()));
    b.written = ToBt(t.position(), t.rotation());
    b.body->velocity_ = FromBt(b.rb->getLinearVelocity());
    b.body->angularVelocity_ = FromBt(b.rb->getAngularVelocity());
  }

  // 3. Trigger pairs.
  struct Mover {
    ColliderSlot* s;
    btTransform pose;
    btVector3 lo, hi;  // bounds swept over the step
    bool swept;
  };
  std::vector<Mover> movers;
  for (ColliderSlot* sp : m.Ordered()) {
    ColliderSlot& s = *sp;
    if (!s.inBullet || !s.root || s.badPoseLogged) continue;
    btTransform pose;
    ShapeParams params;
    ReadPose(*s.collider, pose, params);  // after the bodies moved
    s.pose = pose;
    Mover mv{&s, pose, {}, {}, false};
    Aabb(*s.shape, pose, mv.lo, mv.hi);
    if (s.havePrev && !s.teleported && !SamePose(s.prevPose, pose)) {
      btVector3 lo, hi;
      Aabb(*s.shape, s.prevPose, lo, hi);
      mv.lo.setMin(lo);
      mv.hi.setMax(hi);
      mv.swept = true;
    }
    movers.push_back(mv);
  }

  std::vector<Impl::Pair> now;
  std::vector<Impl::Pair> passed;  // crossed completely within the step
  const auto wasOverlapping = [&](const Impl::Pair& p) {
    return std::binary_search(m.pairs.begin(), m.pairs.end(), p);
  };
  // `trig` against the mover `mv`; `trigMover` when the trigger moves as well (the sweep
  // then follows whichever of the two moved farther).
  const auto test = [&](ColliderSlot& trig, const btTransform& trigPose, const Mover& mv, const Mover* trigMover) {
    if (!LayersCollide(trig.layer, mv.s->layer)) return;
    const Impl::Pair key(trig.id, mv.s->id);
    if (Overlap(*mv.s->shape, mv.pose, *trig.shape, trigPose)) {
      now.push_back(key);
      return;
    }
    if (wasOverlapping(key)) return;
    const auto travel = [](const ColliderSlot& c) { return (c.pose.getOrigin() - c.prevPose.getOrigin()).length2(); };
    if (trigMover && trigMover->swept && (!mv.swept || travel(trig) > travel(*mv.s))) {
      if (SweepHits(*trig.shape, trig.prevPose, trigPose, *mv.s->shape, mv.pose)) passed.push_back(key);
    } else if (mv.swept && SweepHits(*mv.s->shape, mv.s->prevPose, mv.pose, *trig.shape, trigPose)) {
      passed.push_back(key);
    }
  };

  struct Collect : btDbvt::ICollide {
    std::vector<ColliderSlot*>* out;
    void Process(const btDbvtNode* n) override { out->push_back(static_cast<ColliderSlot*>(n->data)); }
  };
  std::vector<ColliderSlot*> found;
  for (const Mover& mv : movers) {
    found.clear();
    Collect collect;
    collect.out = &found;
    if (m.staticTriggers.m_root) {
      const btDbvtVolume vol = btDbvtVolume::FromMM(mv.lo, mv.hi);
      m.staticTriggers.collideTV(m.staticTriggers.m_root, vol, collect);
    }
    for (ColliderSlot* t : found) test(*t, t->pose, mv, nullptr);
  }
  // Triggers that move with a body meet colliders of other bodies.
  for (const Mover& a : movers) {
    if (!a.s->trigger) continue;
    for (const Mover& b : movers) {
      if (a.s == b.s || a.s->root == b.s->root) continue;
      if (b.s->trigger && b.s->id < a.s->id) continue;  // a pair of triggers is tested once
      if (a.hi.x() < b.lo.x() || b.hi.x() < a.lo.x() || a.hi.y() < b.lo.y() || b.hi.y() < a.lo.y() ||
          a.hi.z() < b.lo.z() || b.hi.z() < a.lo.z())
        continue;
      test(*a.s, a.pose, b, &a);
    }
  }
  for (ColliderSlot* s : [&] {
         std::vector<ColliderSlot*> v;
         for (const Mover& mv : movers) v.push_back(mv.s);
         return v;
       }()) {
    s->prevPose = s->pose;
    s->havePrev = true;
    s->teleported = false;
  }

  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end()), now.end());
  std::sort(passed.begin(), passed.end());
  passed.erase(std::unique(passed.begin(), passed.end()), passed.end());

  std::vector<TriggerEvent> events;
  for (const auto& p : now)
    if (!wasOverlapping(p)) events.push_back({TriggerEvent::Enter, p.first, p.second});
  for (const auto& p : passed) events.push_back({TriggerEvent::Enter, p.first, p.second});
  for (const auto& p : now) events.push_back({TriggerEvent::Stay, p.first, p.second});
  for (const auto& p : m.pairs)
    if (!std::binary_search(now.begin(), now.end(), p)) events.push_back({TriggerEvent::Exit, p.first, p.second});
  for (const auto& p : passed) events.push_back({TriggerEvent::Exit, p.first, p.second});

  m.pairs = std::move(now);
  m.events = std::move(events);
  const auto lookup = [&](std::uint64_t id) -> Collider* {
    auto it = m.colliders.find(id);
    return it == m.colliders.end() ? nullptr : it->second->collider;
  };
  for (std::size_t i = 0; i < m.events.size(); ++i) {
    TriggerEvent ev = m.events[i];
    if (ev.done) continue;
    m.events[i].done = true;
    Collider* t = lookup(ev.trigger);
    Collider* o = lookup(ev.other);
    if (!t || !o) continue;
    const bool passedPair = std::binary_search(passed.begin(), passed.end(), Impl::Pair(ev.trigger, ev.other));
    if (ev.kind != TriggerEvent::Exit && !passedPair &&
        !std::binary_search(m.pairs.begin(), m.pairs.end(), Impl::Pair(ev.trigger, ev.other)))
      continue;  // ended by a removal during this dispatch
    switch (ev.kind) {
      case TriggerEvent::Enter: SendTriggerEnter(*t, *o); break;
      case TriggerEvent::Stay: SendTriggerStay(*t, *o); break;
      case TriggerEvent::Exit: SendTriggerExit(*t, *o); break;
    }
  }
  m.events.clear();
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> PhysicsWorld::OverlappingPairs() const { return impl_->pairs; }

// --- queries -------------------------------------------------------------------------------

namespace {

const ColliderSlot* SlotOf(const btCollisionObject* o) { return static_cast<const ColliderSlot*>(o->getUserPointer()); }

bool Accept(const PhysicsWorld& w, const btCollisionObject* o, const SceneObject* ignoreRoot) {
  const ColliderSlot* s = SlotOf(o);
  if (!s) return false;
  if (ignoreRoot && s->root == ignoreRoot) return false;
  if (ignoreRoot && !w.LayersCollide(ignoreRoot->layer(), s->layer)) return false;
  return true;
}

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  SweepCallback(const PhysicsWorld& w, const SceneObject* ignore, const btVector3& from, const btVector3& to)
      : ClosestConvexResultCallback(from, to), world(w), ignoreRoot(ignore) {
    m_collisionFilterGroup = kQueryGroup;
    m_collisionFilterMask = kSolidGroups;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
    return Accept(world, static_cast<const btCollisionObject*>(proxy->m_clientObject), ignoreRoot);
  }
  const PhysicsWorld& world;
  const SceneObject* ignoreRoot;
};

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const PhysicsWorld& w, const SceneObject* ignore, const btVector3& from, const btVector3& to)
      : ClosestRayResultCallback(from, to), world(w), ignoreRoot(ignore) {
    m_collisionFilterGroup = kQueryGroup;
    m_collisionFilterMask = kSolidGroups;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
    return Accept(world, static_cast<const btCollisionObject*>(proxy->m_clientObject), ignoreRoot);
  }
  const PhysicsWorld& world;
  const SceneObject* ignoreRoot;
};

struct ContactCallback : btCollisionWorld::ContactResultCallback {
  ContactCallback(const PhysicsWorld& w, const SceneObject* ignore, const btCollisionObject* self)
      : world(w), ignoreRoot(ignore), me(self) {
    m_collisionFilterGroup = kQueryGroup;
    m_collisionFilterMask = kSolidGroups;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ContactResultCallback::needsCollision(proxy)) return false;
    return Accept(world, static_cast<const btCollisionObject*>(proxy->m_clientObject), ignoreRoot);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() >= 0) return 0;
    const bool meFirst = w0->getCollisionObject() == me;
    const btCollisionObject* other = meFirst ? w1->getCollisionObject() : w0->getCollisionObject();
    const ColliderSlot* s = SlotOf(other);
    if (!s) return 0;
    Vec3 n = FromBt(cp.m_normalWorldOnB);
    if (!meFirst) n = -n;
    const float depth = -cp.getDistance();
    for (auto& p : out)
      if (p.collider == s->collider) {
        if (depth > p.depth) p = {n, depth, s->collider};
        return 0;
      }
    out.push_back({n, depth, s->collider});
    return 0;
  }
  const PhysicsWorld& world;
  const SceneObject* ignoreRoot;
  const btCollisionObject* me;
  std::vector<Penetration> out;
};

btCapsuleShape MakeCapsule(const CapsuleShape& c) {
  const float r = std::max(c.radius, kMinExtent);
  return btCapsuleShape(r, std::max(c.height - 2.0f * r, 0.0f));
}

btTransform CapsulePose(const CapsuleShape& c, const Vec3& bottom) {
  return btTransform(btQuaternion::getIdentity(), ToBt(bottom + Vec3(0, std::max(c.height, 2 * c.radius) * 0.5f, 0)));
}

}  // namespace

bool PhysicsWorld::Raycast(Vec3 from, Vec3 to, CastHit& hit, const SceneObject* ignoreRoot) {
  RayCallback cb(*this, ignoreRoot, ToBt(from), ToBt(to));
  impl_->world->rayTest(ToBt(from), ToBt(to), cb);
  if (!cb.hasHit()) return false;
  hit.fraction = cb.m_closestHitFraction;
  hit.point = FromBt(cb.m_hitPointWorld);
  hit.normal = FromBt(cb.m_hitNormalWorld);
  const ColliderSlot* s = SlotOf(cb.m_collisionObject);
  hit.collider = s ? s->collider : nullptr;
  return true;
}

bool PhysicsWorld::CapsuleCast(const CapsuleShape& shape, Vec3 from, Vec3 to, CastHit& hit,
                               const SceneObject* ignoreRoot) {
  if (from == to) return false;
  btCapsuleShape cap = MakeCapsule(shape);
  const btTransform a = CapsulePose(shape, from), b = CapsulePose(shape, to);
  SweepCallback cb(*this, ignoreRoot, a.getOrigin(), b.getOrigin());
  impl_->world->convexSweepTest(&cap, a, b, cb, 0.0f);
  if (!cb.hasHit()) return false;
  hit.fraction = cb.m_closestHitFraction;
  hit.point = FromBt(cb.m_hitPointWorld);
  hit.normal = FromBt(cb.m_hitNormalWorld);
  if (glm::length(hit.normal) > 0) hit.normal = glm::normalize(hit.normal);
  const ColliderSlot* s = SlotOf(cb.m_hitCollisionObject);
  hit.collider = s ? s->collider : nullptr;
  return true;
}

void PhysicsWorld::CapsuleOverlaps(const CapsuleShape& shape, Vec3 at, const SceneObject* ignoreRoot,
                                   std::vector<Penetration>& out, bool includeStatic) {
  out.clear();
  btCapsuleShape cap = MakeCapsule(shape);
  btCollisionObject probe;
  probe.setCollisionShape(&cap);
  probe.setWorldTransform(CapsulePose(shape, at));
  ContactCallback cb(*this, ignoreRoot, &probe);
  if (!includeStatic) cb.m_collisionFilterMask = kKinematicGroup | kDynamicGroup;
  impl_->world->contactTest(&probe, cb);
  out = std::move(cb.out);
  std::stable_sort(out.begin(), out.end(), [](const Penetration& a, const Penetration& b) {
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.collider->id() < b.collider->id();
  });
}

}  // namespace pr
