#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/TriggerDispatch.h"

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
