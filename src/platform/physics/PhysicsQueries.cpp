#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/ShapeMath.h"

namespace pr {

using namespace physics_detail;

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
  return btTransform(btMatrix3x3::getIdentity(), ToBt(bottom + Vec3(0, std::max(c.height, 2 * c.radius) * 0.5f, 0)));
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

namespace {

// The solid objects whose bounds meet a box, for our own casts.
struct SolidsInBox : btBroadphaseAabbCallback {
  std::vector<const btCollisionObject*>* out = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    if ((proxy->m_collisionFilterGroup & kSolidGroups) && (proxy->m_collisionFilterMask & kQueryGroup))
      out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};

}  // namespace

bool PhysicsWorld::CapsuleCast(const CapsuleShape& shape, Vec3 from, Vec3 to, CastHit& hit,
                               const SceneObject* ignoreRoot) {
  if (from == to) return false;
  // The course is boxes (and a few spheres): those are swept exactly here; any other shape
  // (a dynamic body's compound) goes through Bullet's convex cast.
  const btCapsuleShape cap = MakeCapsule(shape);
  const btTransform a = CapsulePose(shape, from), b = CapsulePose(shape, to);
  const float radius = cap.getRadius();
  const float half = cap.getHalfHeight();
  btVector3 lo = a.getOrigin(), hi = a.getOrigin();
  lo.setMin(b.getOrigin());
  hi.setMax(b.getOrigin());
  const btVector3 reach(radius, half + radius, radius);
  lo -= reach;
  hi += reach;
  // A character's casts within one move stay near each other: the solids around the first
  // one serve the next ones while no solid has moved, come or gone (the exact tests below
  // drop what a cast cannot reach, so a wider set gives the same hits).
  Impl::CastCandidates& cc = impl_->castCandidates;
  const int layer = ignoreRoot ? ignoreRoot->layer() : 0;
  if (!(cc.epoch == impl_->solidsEpoch && cc.ignoreRoot == ignoreRoot && cc.layer == layer && cc.lo.x() <= lo.x() && cc.lo.y() <= lo.y() &&
        cc.lo.z() <= lo.z() && hi.x() <= cc.hi.x() && hi.y() <= cc.hi.y() && hi.z() <= cc.hi.z())) {
    constexpr float kAround = 1.0f;
    cc.epoch = impl_->solidsEpoch;
    cc.ignoreRoot = ignoreRoot;
    cc.layer = layer;
    cc.lo = lo - btVector3(kAround, kAround, kAround);
    cc.hi = hi + btVector3(kAround, kAround, kAround);
    cc.found.clear();
    SolidsInBox collect;
    collect.out = &cc.found;
    impl_->broadphase->aabbTest(cc.lo, cc.hi, collect);
    std::erase_if(cc.found, [&](const btCollisionObject* o) { return !Accept(*this, o, ignoreRoot); });
    std::sort(cc.found.begin(), cc.found.end(),
              [](const btCollisionObject* x, const btCollisionObject* y) { return SlotOf(x)->id < SlotOf(y)->id; });
  }
  const std::vector<const btCollisionObject*>& found = cc.found;

  const btVector3 motion = b.getOrigin() - a.getOrigin();
  float best = 1.0f;
  bool any = false;
  for (const btCollisionObject* o : found) {
    const btCollisionShape* other = o->getCollisionShape();
    const btTransform& t = o->getWorldTransform();
    // Out of this cast's reach (bounds from the pose now, as a body's broadphase bounds lag,
    // and a little wider: a sweep counts a touch within a millimetre).
    btVector3 omin, omax;
    other->getAabb(t, omin, omax);
    omin -= btVector3(0.01f, 0.01f, 0.01f);
    omax += btVector3(0.01f, 0.01f, 0.01f);
    if (omax.x() < lo.x() || omax.y() < lo.y() || omax.z() < lo.z() || hi.x() < omin.x() || hi.y() < omin.y() ||
        hi.z() < omin.z())
      continue;
    shape::SweepResult r;
    bool got = false;
    if (other->getShapeType() == BOX_SHAPE_PROXYTYPE || other->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
      // In the other shape's frame.
      shape::Segment seg;
      seg.centre = FromBt(t.invXform(a.getOrigin()));
      seg.axis = FromBt(btVector3(0, 1, 0) * t.getBasis());
      seg.half = half;
      const Vec3 m = FromBt(motion * t.getBasis());
      if (other->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const auto* box = static_cast<const btBoxShape*>(other);
        got = shape::SweepSegmentBox(seg, m, FromBt(box->getHalfExtentsWithoutMargin()), radius + box->getMargin(), r);
      } else {
        const auto* sphere = static_cast<const btSphereShape*>(other);
        got = shape::SweepSegmentPoint(seg, m, Vec3(0.0f), radius + sphere->getRadius(), r);
      }
      if (got) {
        r.normal = FromBt(t.getBasis() * ToBt(r.normal));
        r.point = FromBt(t * ToBt(r.point));
      }
    } else {
      btCollisionWorld::ClosestConvexResultCallback cb(a.getOrigin(), b.getOrigin());
      btCollisionWorld::objectQuerySingle(&cap, a, b, const_cast<btCollisionObject*>(o), other, t, cb, 0.0f);
      if (cb.hasHit()) {
        got = true;
        r.fraction = cb.m_closestHitFraction;
        r.normal = FromBt(cb.m_hitNormalWorld);
        r.point = FromBt(cb.m_hitPointWorld);
      }
    }
    if (!got || r.fraction >= best || glm::length(r.normal) == 0.0f) continue;
    best = r.fraction;
    any = true;
    hit.fraction = r.fraction;
    hit.point = r.point;
    hit.normal = glm::normalize(r.normal);
    hit.collider = SlotOf(o)->collider;
  }
  return any;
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
