#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/TriggerDispatch.h"

namespace pr {

using namespace physics_detail;

// One collider, unless nothing it is made of changed (most of the course on most steps,
// looked at inline); then whether it is watched.
inline void PhysicsWorld::Impl::VisitCollider(ColliderPass& pass, ColliderSlot& s) {
  const Collider& c = *s.collider;
  // Nothing up the chain changed since the pose was taken: it still holds.
  const bool unmoved = s.haveObjectPose && !s.badPoseLogged && StampHolds(s);
  if (unmoved && !s.dirty && c.center == s.center && c.isTrigger == s.trigger && c.gameObject().layer() == s.layer &&
      DimsOf(c, s.kind) == s.dims)
    return;
  VisitChanged(pass, s, unmoved);
}

void PhysicsWorld::Impl::VisitChanged(ColliderPass& pass, ColliderSlot& s, bool unmoved) {
  SyncCollider(pass, s, unmoved);
  if (s.root)
    Unwatch(s);  // looked at on every step
  else if (s.stampLength)
    Watch(s);
  else
    rescan = true;  // too deep to watch: looked at on every step
}

// 1. Colliders join the world or follow their objects; bodies are (re)built.
void PhysicsWorld::SyncColliders(float dt) {
  Impl& m = *impl_;
  Impl::ColliderPass pass{*this, 0, m.orderDirty};
  // The colliders to look at: all of them when a static one may have changed, else only
  // those that move with a body.
  const bool rescan = m.rescan || m.orderDirty;
  m.rescan = false;
  for (ColliderSlot* s : rescan ? m.Ordered() : m.moving) m.VisitCollider(pass, *s);
  if (pass.classified) m.ListMovingColliders();
  m.RebalanceQueryTree(pass.added);
  for (auto& [id, b] : m.bodies) m.SyncBody(*this, *b, dt);
}

// The collider's pose and shape from its object: rebuilt when what it is changed, else moved.
void PhysicsWorld::Impl::SyncCollider(ColliderPass& pass, ColliderSlot& s, bool unmoved) {
  Collider& c = *s.collider;
  const Pose w = unmoved ? s.objectPose : TakePose(s);
  if (!IsFinite(w)) {
    // A broken pose would poison Bullet's trees: the collider stays where it was.
    if (!s.badPoseLogged)
      pass.world.engine_.log().Error("Physics: collider on '" + c.gameObject().Path() +
                                     "' has a pose that is not finite; it is held still");
    s.badPoseLogged = true;
    return;
  }
  s.badPoseLogged = false;
  if (!s.haveObjectPose || s.dirty) s.kind = c.kind();  // one collider keeps its kind
  const ShapeParams params = ShapeOf(c, s.kind, w);
  if (s.haveObjectPose && !s.dirty && w == s.objectPose && c.center == s.center && c.gameObject().layer() == s.layer &&
      c.isTrigger == s.trigger) {
    // Unmoved: only the shape's own numbers can have changed.
    if (params == s.params) {
      s.dims = DimsOf(c, s.kind);
      return;
    }
    s.dirty = true;
  }
  s.objectPose = w;
  s.center = c.center;
  s.dims = DimsOf(c, s.kind);
  s.haveObjectPose = true;
  const btTransform pose = ShapePose(c, w);
  if (!(params == s.params) || !s.shape) s.dirty = true;
  const int layer = c.gameObject().layer();
  if (layer != s.layer) s.dirty = true;
  if (c.isTrigger != s.trigger) s.dirty = true;
  if (s.dirty)
    RebuildCollider(pass, s, params, pose, layer);
  else
    MoveCollider(s, pose);
}

// Classified again and made anew: a part of a dynamic body, a static trigger, or a solid.
void PhysicsWorld::Impl::RebuildCollider(ColliderPass& pass, ColliderSlot& s, const ShapeParams& params,
                                         const btTransform& pose, int layer) {
  Collider& c = *s.collider;
  Classified k = Classify(pass.world, c);
  if (s.body && (s.body != k.body || s.dynamicPart))  // the old body loses this shape
    if (BodySlot* b = BodyOf(s.body)) b->dirty = true;
  DropBullet(s);
  s.root = k.root;
  s.body = k.body;
  pass.classified = true;
  RecordChain(s);
  s.trigger = c.isTrigger;
  s.layer = layer;
  s.params = params;
  s.shape = MakeShape(c.kind(), params);
  s.dynamicPart = !s.trigger && s.body && !s.body->isKinematic && &s.body->gameObject() == &c.gameObject();
  if (s.dynamicPart) {
    if (BodySlot* b = BodyOf(s.body)) b->dirty = true;
  } else if (s.trigger) {
    if (!s.root) AddStaticTrigger(s, pose);
  } else {
    AddSolid(s, pose);
    ++pass.added;
  }
  s.inBullet = true;
  s.dirty = false;
  s.pose = pose;
}

void PhysicsWorld::Impl::AddStaticTrigger(ColliderSlot& s, const btTransform& pose) {
  btVector3 lo, hi;
  Aabb(*s.shape, pose, lo, hi);
  s.leaf = staticTriggers.insert(btDbvtVolume::FromMM(lo, hi), &s);
  ++staticTriggersEpoch;
}

// A static or kinematic solid (kinematic: it moves with a character or a kinematic body).
void PhysicsWorld::Impl::AddSolid(ColliderSlot& s, const btTransform& pose) {
  s.object = std::make_unique<btCollisionObject>();
  s.object->setCollisionShape(s.shape.get());
  s.object->setWorldTransform(pose);
  s.object->setInterpolationWorldTransform(pose);
  s.object->setUserPointer(&s);
  const bool kinematic = s.root != nullptr;
  s.object->setCollisionFlags(kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT);
  world->addCollisionObject(s.object.get(), kinematic ? kKinematicGroup : kStaticGroup, kDynamicGroup | kQueryGroup);
  s.object->setActivationState(ISLAND_SLEEPING);
}

// The same collider at a new pose (nothing when the pose is the same).
void PhysicsWorld::Impl::MoveCollider(ColliderSlot& s, const btTransform& pose) {
  if (SameTransform(pose, s.pose) || SamePose(pose, s.pose)) return;
  s.pose = pose;
  if (s.object) {
    if (!s.root) ++staticEpoch;  // a static solid moved
    s.object->setWorldTransform(pose);
    s.object->setInterpolationWorldTransform(pose);
    world->updateSingleAabb(s.object.get());
  } else if (s.leaf) {
    btVector3 lo, hi;
    Aabb(*s.shape, pose, lo, hi);
    btDbvtVolume v = btDbvtVolume::FromMM(lo, hi);
    staticTriggers.update(s.leaf, v);
    ++staticTriggersEpoch;
  }
}

void PhysicsWorld::Impl::ListMovingColliders() {
  moving.clear();
  for (auto& [root, slots] : movingByRoot) slots.clear();
  for (ColliderSlot* s : Ordered())
    if (s->root) {
      moving.push_back(s);
      movingByRoot[s->root].push_back(s);
    }
  std::erase_if(movingByRoot, [](const auto& entry) { return entry.second.empty(); });
}

// Objects inserted one by one leave the query tree lopsided; rebalance once when many
// came at once (a scene's build). A few that come back later (a tile shown again) are
// inserted next to their neighbours, which keeps the tree sound without rebuilding it
// whole (that costs the cube of the objects' count).
void PhysicsWorld::Impl::RebalanceQueryTree(int added) {
  if (added > 0 && 4 * added >= world->getNumCollisionObjects()) broadphase->optimize();
}

void PhysicsWorld::Impl::SyncBody(const PhysicsWorld& w, BodySlot& b, float dt) {
  Rigidbody& rb = *b.body;
  const Transform& t = rb.transform();
  const Vec3 pos = t.position();
  NoteKinematicChange(b);
  if (rb.isKinematic) {
    if (b.rb) DropBullet(b);
    FollowKinematic(b, pos, dt);
    return;
  }
  if (b.dirty || !b.rb)
    BuildBody(b, pos, t.rotation());
  else
    WriteMovedBody(b, pos, t.rotation());
  ApplyBodySettings(b, w.gravity_);
}

// A body that turned kinematic or back: its colliders change role.
void PhysicsWorld::Impl::NoteKinematicChange(BodySlot& b) {
  const Rigidbody& rb = *b.body;
  if (rb.isKinematic == b.wasKinematic) return;
  b.wasKinematic = rb.isKinematic;
  b.dirty = true;
  for (auto& [cid, s] : colliders)
    if (s->body == &rb) s->dirty = true;
}

// A kinematic body is moved by code; its velocity is what that motion makes.
void PhysicsWorld::Impl::FollowKinematic(BodySlot& b, Vec3 pos, float dt) {
  b.body->velocity_ = b.haveLast && dt > 0 ? (pos - b.lastPosition) / dt : Vec3(0.0f);
  b.lastPosition = pos;
  b.haveLast = true;
}

// A dynamic body's Bullet side made anew from its parts.
void PhysicsWorld::Impl::BuildBody(BodySlot& b, Vec3 pos, Quat rot) {
  Rigidbody& rb = *b.body;
  DropBullet(b);
  b.compound = std::make_unique<btCompoundShape>();
  const Quat inv = glm::inverse(rot);
  for (auto& [cid, s] : colliders) {
    if (!s->dynamicPart || s->body != &rb || !s->shape) continue;
    if (!b.firstPart) b.firstPart = s.get();
    const Vec3 local = inv * (FromBt(s->pose.getOrigin()) - pos);
    b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(local)), s->shape.get());
  }
  btCollisionShape* shape = b.compound.get();
  // One shape at the body's centre (a barrel): the body is that shape, which Bullet
  // collides directly instead of through the compound's per-child dispatch.
  if (b.compound->getNumChildShapes() == 1 && b.compound->getChildTransform(0).getOrigin().length2() < 1e-12f)
    shape = b.compound->getChildShape(0);
  if (!b.firstPart) {
    b.placeholder = std::make_unique<btSphereShape>(0.05f);
    shape = b.placeholder.get();
  }
  const float mass = rb.mass > 0 && std::isfinite(rb.mass) ? rb.mass : 1.0f;
  btVector3 inertia(0, 0, 0);
  shape->calculateLocalInertia(mass, inertia);
  // No motion state: the step reads the body's own transform, so Bullet need not
  // interpolate one for it every step.
  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
  info.m_startWorldTransform = ToBt(pos, rot);
  b.rb = std::make_unique<btRigidBody>(info);
  b.rb->setUserPointer(b.firstPart);
  // Equal moments (a sphere): spinning makes no gyroscopic torque, nothing to solve for.
  if (inertia.x() == inertia.y() && inertia.y() == inertia.z())
    b.rb->setFlags(b.rb->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
  b.rb->setLinearVelocity(ToBt(rb.velocity_));
  b.rb->setAngularVelocity(ToBt(rb.angularVelocity_));
  b.rb->setActivationState(DISABLE_DEACTIVATION);
  world->addRigidBody(b.rb.get(), kDynamicGroup, b.firstPart ? (kSolidGroups | kQueryGroup) : 0);
  b.writtenPosition = pos;
  b.writtenRotation = rot;
  b.settingsSet = false;
  b.dirty = false;
}

// A dynamic body moved by code goes there. The numbers written last are the pose written
// last; other numbers may still be the same pose (Bullet's rotation from either matrix
// decides that).
void PhysicsWorld::Impl::WriteMovedBody(BodySlot& b, Vec3 pos, Quat rot) {
  if (pos == b.writtenPosition && rot == b.writtenRotation) return;
  const btTransform now = ToBt(pos, rot);
  if (SamePose(now, ToBt(b.writtenPosition, b.writtenRotation))) return;
  b.rb->setWorldTransform(now);
  b.rb->setInterpolationWorldTransform(now);
  b.writtenPosition = pos;
  b.writtenRotation = rot;
}

// The body's settings reach Bullet when they change (Bullet keeps them as they are set).
void PhysicsWorld::Impl::ApplyBodySettings(BodySlot& b, Vec3 gravity) {
  const Rigidbody& rb = *b.body;
  const float drag = std::clamp(rb.drag, 0.0f, 1.0f);
  if (b.settingsSet && drag == b.drag && rb.freezeRotation == b.freezeRotation && rb.useGravity == b.useGravity &&
      !(rb.useGravity && gravity != b.gravity))
    return;
  b.rb->setDamping(drag, 0.05f);
  b.rb->setAngularFactor(rb.freezeRotation ? 0.0f : 1.0f);
  if (rb.useGravity) {
    b.rb->setFlags(b.rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    b.rb->setGravity(ToBt(gravity));
  } else {
    b.rb->setFlags(b.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.rb->setGravity(btVector3(0, 0, 0));
  }
  b.settingsSet = true;
  b.drag = drag;
  b.freezeRotation = rb.freezeRotation;
  b.useGravity = rb.useGravity;
  b.gravity = gravity;
}

// 2. The Bullet step, then dynamic bodies move their objects. Without dynamic bodies
// there is nothing to solve: queries and triggers only need the bounds kept above.
void PhysicsWorld::StepBodies(float dt) {
  Impl& m = *impl_;
  bool anyDynamic = false;
  for (auto& [bid, bp] : m.bodies) anyDynamic = anyDynamic || bp->rb != nullptr;
  if (anyDynamic) m.world->stepSimulation(dt, 0, dt);
  for (auto& [bid, bp] : m.bodies) {
    BodySlot& b = *bp;
    if (!b.rb) continue;
    const btTransform& tr = b.rb->getWorldTransform();
    Transform& t = b.body->transform();
    t.SetPositionAndRotation(FromBt(tr.getOrigin()), FromBt(tr.getRotation()));
    b.writtenPosition = t.position();
    b.writtenRotation = t.rotation();
    b.body->velocity_ = FromBt(b.rb->getLinearVelocity());
    b.body->angularVelocity_ = FromBt(b.rb->getAngularVelocity());
  }
}

}  // namespace pr
