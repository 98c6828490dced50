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

namespace {

CastSolid Read(const btCollisionObject* o) {
  const btCollisionShape* shape = o->getCollisionShape();
  CastSolid s;
  s.object = o;
  s.slot = SlotOf(o);
  shape->getAabb(o->getWorldTransform(), s.lo, s.hi);
  s.shapeType = shape->getShapeType();
  s.half = btVector3(0, 0, 0);
  s.margin = 0.0f;
  const btMatrix3x3& b = o->getWorldTransform().getBasis();
  s.unturned = b[0].x() == 1 && b[0].y() == 0 && b[0].z() == 0 && b[1].x() == 0 && b[1].y() == 1 && b[1].z() == 0 &&
               b[2].x() == 0 && b[2].y() == 0 && b[2].z() == 1;
  if (s.shapeType == BOX_SHAPE_PROXYTYPE) {
    const auto* box = static_cast<const btBoxShape*>(shape);
    s.half = box->getHalfExtentsWithoutMargin();
    s.margin = box->getMargin();
  } else if (s.shapeType == SPHERE_SHAPE_PROXYTYPE) {
    s.margin = static_cast<const btSphereShape*>(shape)->getRadius();
  }
  return s;
}

bool Meet(const btVector3& alo, const btVector3& ahi, const btVector3& blo, const btVector3& bhi, float slack) {
  return !(ahi.x() + slack < blo.x() || ahi.y() + slack < blo.y() || ahi.z() + slack < blo.z() ||
           bhi.x() < alo.x() - slack || bhi.y() < alo.y() - slack || bhi.z() < alo.z() - slack);
}

}  // namespace

// The solids that move with a body, read once per step (they move every step); sorted
// along the axis the course spreads over, so a query looks at a slice.
void PhysicsWorld::Impl::CastCandidates::ReadMoving(const btCollisionWorld& world, std::uint64_t solidsEpoch,
                                                   std::uint64_t membersEpoch) {
  CastCandidates& cc = *this;
  cc.movingEpoch = solidsEpoch;
  if (cc.moversEpoch != membersEpoch) {  // which solids move changes only as they come and go
    cc.moversEpoch = membersEpoch;
    cc.movers.clear();
    const btCollisionObjectArray& all = world.getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i) {
      const btCollisionObject* o = all[i];
      const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
      if (proxy && (proxy->m_collisionFilterGroup & (kKinematicGroup | kDynamicGroup)) &&
          (proxy->m_collisionFilterMask & kQueryGroup) && SlotOf(o))
        cc.movers.push_back(o);
    }
  }
  cc.moving.clear();
  btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
  for (const btCollisionObject* o : cc.movers) {
    cc.moving.push_back(Read(o));
    lo.setMin(cc.moving.back().lo);
    hi.setMax(cc.moving.back().hi);
  }
  cc.movingLo = lo;
  cc.movingHi = hi;
  cc.axis = hi.x() - lo.x() >= hi.z() - lo.z() ? 0 : 2;
  cc.widest = 0.0f;
  for (const CastSolid& s : cc.moving) cc.widest = std::max(cc.widest, s.hi[cc.axis] - s.lo[cc.axis]);
  std::sort(cc.moving.begin(), cc.moving.end(),
            [a = cc.axis](const CastSolid& x, const CastSolid& y) { return x.lo[a] < y.lo[a]; });
}

// The static solids around a character's query box, kept in `a` for its next queries while
// the course does not change and the box stays inside.
const std::vector<CastSolid>& PhysicsWorld::Impl::CastCandidates::GatherStatics(
    const PhysicsWorld& w, btBroadphaseInterface& bp, std::uint64_t staticEpoch, const SceneObject* ignoreRoot,
    int layer, const btVector3& lo, const btVector3& hi, Around& a) {
  // Around the box by as much as a character moves in some steps.
  constexpr float kAround = 2.0f;
  a.epoch = staticEpoch;
  a.layer = layer;
  a.lo = lo - btVector3(kAround, kAround, kAround);
  a.hi = hi + btVector3(kAround, kAround, kAround);
  scratch.clear();
  SolidsInBox collect;
  collect.out = &scratch;
  bp.aabbTest(a.lo, a.hi, collect);
  a.statics.clear();
  for (const btCollisionObject* o : scratch)
    if (o->getBroadphaseHandle()->m_collisionFilterGroup == kStaticGroup && Accept(w, o, ignoreRoot))
      a.statics.push_back(Read(o));
  return a.statics;
}

namespace {

// The capsule as Bullet's btCapsuleShape makes it, and the centre of its pose.
struct CapsuleDims {
  float radius, half;
};
CapsuleDims DimsOf(const CapsuleShape& c) {
  const float r = std::max(c.radius, kMinExtent);
  return {r, 0.5f * std::max(c.height - 2.0f * r, 0.0f)};
}
btVector3 CapsuleCentre(const CapsuleShape& c, const Vec3& bottom) {
  return ToBt(bottom + Vec3(0, std::max(c.height, 2 * c.radius) * 0.5f, 0));
}

// The moving solids whose extent along the sorted axis may meet [lo, hi] there.
template <typename Fn>
void ForMovingIn(const std::vector<CastSolid>& moving, int a, float widest, float lo, float hi, Fn fn) {
  auto it = std::lower_bound(moving.begin(), moving.end(), lo - widest,
                             [a](const CastSolid& s, float v) { return s.lo[a] < v; });
  for (; it != moving.end() && it->lo[a] <= hi; ++it)
    if (fn(*it)) return;
}

}  // namespace

bool PhysicsWorld::CapsuleCast(const CapsuleShape& shape, Vec3 from, Vec3 to, CastHit& hit,
                               const SceneObject* ignoreRoot) {
  if (from == to) return false;
  // The course is boxes (and a few spheres): those are swept exactly here; any other shape
  // (a dynamic body's compound) goes through Bullet's convex cast.
  const auto [radius, half] = DimsOf(shape);
  const btVector3 ca = CapsuleCentre(shape, from), cb = CapsuleCentre(shape, to);
  btVector3 lo = ca, hi = ca;
  lo.setMin(cb);
  hi.setMax(cb);
  const btVector3 reach(radius, half + radius, radius);
  lo -= reach;
  hi += reach;

  const btVector3 motion = cb - ca;
  float best = 1.0f;
  std::uint64_t bestId = 0;
  bool any = false;
  // The first hit, the lowest collider id among equally near ones; of the solids whose
  // bounds meet the cast's (bounds from the pose now, as a body's broadphase bounds lag, and
  // a little wider: a sweep counts a touch within a millimetre).
  auto consider = [&] [[gnu::always_inline]] (const CastSolid& c) {
    const btTransform& t = c.object->getWorldTransform();
    shape::SweepResult r;
    bool got = false;
    if (c.shapeType == BOX_SHAPE_PROXYTYPE || c.shapeType == SPHERE_SHAPE_PROXYTYPE) {
      // In the other shape's frame.
      // (Unturned, the frame only moves it: the same numbers but for the sign of a zero.)
      shape::Segment seg;
      seg.centre = FromBt(c.unturned ? ca - t.getOrigin() : t.invXform(ca));
      seg.axis = c.unturned ? Vec3(0, 1, 0) : FromBt(btVector3(0, 1, 0) * t.getBasis());
      seg.half = half;
      const Vec3 m = FromBt(c.unturned ? motion : motion * t.getBasis());
      if (c.shapeType == BOX_SHAPE_PROXYTYPE)
        got = shape::SweepSegmentBox(seg, m, FromBt(c.half), radius + c.margin, r);
      else
        got = shape::SweepSegmentPoint(seg, m, Vec3(0.0f), radius + c.margin, r);
      if (got) {
        r.normal = FromBt(t.getBasis() * ToBt(r.normal));
        r.point = FromBt(t * ToBt(r.point));
      }
    } else {
      const btCapsuleShape cap = MakeCapsule(shape);
      const btTransform a(btMatrix3x3::getIdentity(), ca), b(btMatrix3x3::getIdentity(), cb);
      btCollisionWorld::ClosestConvexResultCallback callback(ca, cb);
      btCollisionWorld::objectQuerySingle(&cap, a, b, const_cast<btCollisionObject*>(c.object),
                                          c.object->getCollisionShape(), t, callback, 0.0f);
      if (callback.hasHit()) {
        got = true;
        r.fraction = callback.m_closestHitFraction;
        r.normal = FromBt(callback.m_hitNormalWorld);
        r.point = FromBt(callback.m_hitPointWorld);
      }
    }
    if (!got || r.fraction > best || glm::length(r.normal) == 0.0f) return false;
    if (r.fraction == best && (!any || c.slot->id > bestId)) return false;
    best = r.fraction;
    bestId = c.slot->id;
    any = true;
    hit.fraction = r.fraction;
    hit.point = r.point;
    hit.normal = glm::normalize(r.normal);
    hit.collider = c.slot->collider;
    return false;
  };
  Impl::CastCandidates& cc = impl_->castCandidates;
  Impl::CastCandidates::Around& kept = cc.Of(ignoreRoot);
  const int layer = ignoreRoot ? ignoreRoot->layer() : 0;
  const std::vector<CastSolid>& statics =
      kept.epoch == impl_->staticEpoch && kept.layer == layer && Within(kept.lo, kept.hi, lo, hi)
          ? kept.statics
          : cc.GatherStatics(*this, *impl_->broadphase, impl_->staticEpoch, ignoreRoot, layer, lo, hi, kept);
  for (const CastSolid& c : statics)
    if (Meet(c.lo, c.hi, lo, hi, 0.01f)) consider(c);
  cc.Moving(*impl_->world, impl_->solidsEpoch, impl_->membersEpoch);
  // (None of them is near when all of them together are not.)
  if (Meet(cc.movingLo, cc.movingHi, lo, hi, 0.01f))
    ForMovingIn(cc.moving, cc.axis, cc.widest, lo[cc.axis] - 0.01f, hi[cc.axis] + 0.01f, [&](const CastSolid& c) {
      if (Meet(c.lo, c.hi, lo, hi, 0.01f) && Accept(*this, c.object, ignoreRoot)) consider(c);
      return false;
    });
  return any;
}

namespace {

// Bullet's contact test of the capsule against the solids (only those that move with a body
// unless `includeStatic`), deepest first. Apart from the quick test before it, which seldom
// lets it run.
[[gnu::noinline]] void Contacts(const PhysicsWorld& w, btCollisionWorld& world, const CapsuleShape& shape, Vec3 at,
                                const SceneObject* ignoreRoot, bool includeStatic, std::vector<Penetration>& out) {
  btCapsuleShape cap = MakeCapsule(shape);
  btCollisionObject probe;
  probe.setCollisionShape(&cap);
  probe.setWorldTransform(CapsulePose(shape, at));
  ContactCallback cb(w, ignoreRoot, &probe);
  if (!includeStatic) cb.m_collisionFilterMask = kKinematicGroup | kDynamicGroup;
  world.contactTest(&probe, cb);
  out = std::move(cb.out);
  std::stable_sort(out.begin(), out.end(), [](const Penetration& a, const Penetration& b) {
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.collider->id() < b.collider->id();
  });
}

}  // namespace

void PhysicsWorld::CapsuleOverlaps(const CapsuleShape& shape, Vec3 at, const SceneObject* ignoreRoot,
                                   std::vector<Penetration>& out, bool includeStatic) {
  out.clear();
  if (!includeStatic) {
    // Only what moves with a body counts, and a character is seldom near one: when none of
    // them (what Bullet's test below looks at) comes near, nothing overlaps. The capsule's
    // bounds as Bullet takes them (upright: no rotation to widen them).
    const auto [radius, half] = DimsOf(shape);
    const btVector3 centre = CapsuleCentre(shape, at);
    const btVector3 extent(radius, radius + half, radius);
    const btVector3 lo = centre - extent, hi = centre + extent;
    constexpr float kNear = 0.05f;  // well beyond any contact solver's error
    Impl::CastCandidates& cc = impl_->castCandidates;
    cc.Moving(*impl_->world, impl_->solidsEpoch, impl_->membersEpoch);
    if (!Meet(cc.movingLo, cc.movingHi, lo, hi, kNear)) return;
    bool near = false;
    ForMovingIn(cc.moving, cc.axis, cc.widest, lo[cc.axis] - kNear, hi[cc.axis] + kNear, [&](const CastSolid& c) {
      near = Meet(c.lo, c.hi, lo, hi, kNear) && Accept(*this, c.object, ignoreRoot);
      return near;
    });
    if (!near) return;
  }
  Contacts(*this, *impl_->world, shape, at, ignoreRoot, includeStatic, out);
}

}  // namespace pr
