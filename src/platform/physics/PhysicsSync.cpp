#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/TriggerDispatch.h"

namespace pr {

using namespace physics_detail;

// 1. Colliders join the world or follow their objects; bodies are (re)built.
void PhysicsWorld::SyncColliders(float dt) {
  Impl& m = *impl_;
  int added = 0;
  bool classified = m.orderDirty;  // which colliders move with a body may have changed
  // The colliders to look at: all of them when a static one may have changed, else only
  // those that move with a body.
  const bool rescan = m.rescan || m.orderDirty;
  m.rescan = false;
  const auto sync = [&](ColliderSlot& s, bool unmoved) {
    Collider& c = *s.collider;
    const Pose w = unmoved ? s.objectPose : TakePose(s);
    if (!IsFinite(w)) {
      // A broken pose would poison Bullet's trees: the collider stays where it was.
      if (!s.badPoseLogged)
        engine_.log().Error("Physics: collider on '" + c.gameObject().Path() + "' has a pose that is not finite; it is held still");
      s.badPoseLogged = true;
      return;
    }
    s.badPoseLogged = false;
    if (!s.haveObjectPose || s.dirty) s.kind = c.kind();  // one collider keeps its kind
    const ShapeParams params = ShapeOf(c, s.kind, w);
    if (s.haveObjectPose && !s.dirty && w == s.objectPose && c.center == s.center &&
        c.gameObject().layer() == s.layer && c.isTrigger == s.trigger) {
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
    if (s.dirty) {
      Classified k = Classify(*this, c);
      if (s.body && (s.body != k.body || s.dynamicPart))  // the old body loses this shape
        if (BodySlot* b = m.BodyOf(s.body)) b->dirty = true;
      m.DropBullet(s);
      s.root = k.root;
      s.body = k.body;
      classified = true;
      RecordChain(s);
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
          ++m.staticTriggersEpoch;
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
        ++added;
      }
      s.inBullet = true;
      s.dirty = false;
      s.pose = pose;
      return;
    }
    if (SameTransform(pose, s.pose) || SamePose(pose, s.pose)) return;
    s.pose = pose;
    if (s.object) {
      if (!s.root) ++m.staticEpoch;  // a static solid moved
      s.object->setWorldTransform(pose);
      s.object->setInterpolationWorldTransform(pose);
      m.world->updateSingleAabb(s.object.get());
    } else if (s.leaf) {
      btVector3 lo, hi;
      Aabb(*s.shape, pose, lo, hi);
      btDbvtVolume v = btDbvtVolume::FromMM(lo, hi);
      m.staticTriggers.update(s.leaf, v);
      ++m.staticTriggersEpoch;
    }
  };
  for (ColliderSlot* sp : rescan ? m.Ordered() : m.moving) {
    ColliderSlot& s = *sp;
    const Collider& c = *s.collider;
    // Nothing up the chain changed since the pose was taken: it still holds.
    const bool unmoved = s.haveObjectPose && !s.badPoseLogged && StampHolds(s);
    // Unmoved and unchanged (most of the course on most steps): nothing to do.
    if (unmoved && !s.dirty && c.center == s.center && c.isTrigger == s.trigger &&
        c.gameObject().layer() == s.layer && DimsOf(c, s.kind) == s.dims)
      continue;
    sync(s, unmoved);
    if (s.root)
      m.Unwatch(s);  // looked at on every step
    else if (s.stampLength)
      m.Watch(s);
    else
      m.rescan = true;  // too deep to watch: looked at on every step
  }

  if (classified) {
    m.moving.clear();
    for (ColliderSlot* sp : m.Ordered())
      if (sp->root) m.moving.push_back(sp);
  }

  // Objects inserted one by one leave the query tree lopsided; rebalance once when many
  // came at once (a scene's build). A few that come back later (a tile shown again) are
  // inserted next to their neighbours, which keeps the tree sound without rebuilding it
  // whole (that costs the cube of the objects' count).
  if (added > 0 && 4 * added >= m.world->getNumCollisionObjects()) m.broadphase->optimize();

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
      info.m_startWorldTransform = ToBt(pos, t.rotation());
      b.rb = std::make_unique<btRigidBody>(info);
      b.rb->setUserPointer(b.firstPart);
      // Equal moments (a sphere): spinning makes no gyroscopic torque, nothing to solve for.
      if (inertia.x() == inertia.y() && inertia.y() == inertia.z())
        b.rb->setFlags(b.rb->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
      b.rb->setLinearVelocity(ToBt(rb.velocity_));
      b.rb->setAngularVelocity(ToBt(rb.angularVelocity_));
      b.rb->setActivationState(DISABLE_DEACTIVATION);
      m.world->addRigidBody(b.rb.get(), kDynamicGroup, b.firstPart ? (kSolidGroups | kQueryGroup) : 0);
      b.writtenPosition = pos;
      b.writtenRotation = t.rotation();
      b.settingsSet = false;
      b.dirty = false;
    } else {
      const Quat rot = t.rotation();
      // The numbers written last are the pose written last; other numbers may still be the
      // same pose (Bullet's rotation from either matrix decides that).
      if (!(pos == b.writtenPosition && rot == b.writtenRotation)) {
        const btTransform now = ToBt(pos, rot);
        if (!SamePose(now, ToBt(b.writtenPosition, b.writtenRotation))) {  // moved by code: it goes there
          b.rb->setWorldTransform(now);
          b.rb->setInterpolationWorldTransform(now);
          b.writtenPosition = pos;
          b.writtenRotation = rot;
        }
      }
    }
    // The body's settings reach Bullet when they change (Bullet keeps them as they are set).
    const float drag = std::clamp(rb.drag, 0.0f, 1.0f);
    if (!b.settingsSet || !(drag == b.drag) || rb.freezeRotation != b.freezeRotation ||
        rb.useGravity != b.useGravity || (rb.useGravity && gravity_ != b.gravity)) {
      b.rb->setDamping(drag, 0.05f);
      b.rb->setAngularFactor(rb.freezeRotation ? 0.0f : 1.0f);
      if (rb.useGravity) {
        b.rb->setFlags(b.rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b.rb->setGravity(ToBt(gravity_));
      } else {
        b.rb->setFlags(b.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.rb->setGravity(btVector3(0, 0, 0));
      }
      b.settingsSet = true;
      b.drag = drag;
      b.freezeRotation = rb.freezeRotation;
      b.useGravity = rb.useGravity;
      b.gravity = gravity_;
    }
  }

}

// 2. The Bullet step, then dynamic bodies move their objects.
void PhysicsWorld::StepBodies(float dt) {
  Impl& m = *impl_;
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
    b.writtenPosition = t.position();
    b.writtenRotation = t.rotation();
    b.body->velocity_ = FromBt(b.rb->getLinearVelocity());
    b.body->angularVelocity_ = FromBt(b.rb->getAngularVelocity());
  }

}

}  // namespace pr
