#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/TriggerDispatch.h"

namespace pr {

using namespace physics_detail;

PhysicsWorld& Physics(Engine& e) { return e.Service<PhysicsWorld>(); }

PhysicsWorld::PhysicsWorld(Engine& e) : engine_(e), impl_(std::make_unique<Impl>()) {
  for (auto& m : layerMask_) m = 0xffffffffu;
}

PhysicsWorld::~PhysicsWorld() {
  // The slots die with `impl_`, so components that outlive the world must not keep pointing at
  // them.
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
  // What the queries kept was filtered by the old layers.
  ++impl_->solidsEpoch;
  ++impl_->staticEpoch;
  if (ignore) {
    // Both directions are written so that LayersCollide answers the same in either order: ignoring
    // 3 and 5 clears bit 5 of mask 3 and bit 3 of mask 5.
    layerMask_[a] &= ~(1u << b);
    layerMask_[b] &= ~(1u << a);
  } else {
    layerMask_[a] |= 1u << b;
    layerMask_[b] |= 1u << a;
  }
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  // A layer outside the masks collides with everything; returning here also keeps the index and
  // the shift in range.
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
  impl_->ListSlot(c.id_, slot.get());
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
      ++impl_->pairsEnded;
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
  if (auto it = impl_->movingByRoot.find(s->root); s->root && it != impl_->movingByRoot.end()) std::erase(it->second, s);
  c.slot_ = nullptr;
  impl_->ListSlot(id, nullptr);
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
  // Without this a static collider's dirty flag would go unseen, since static ones are looked at
  // only on a rescan.
  impl_->rescan = true;
}

void PhysicsWorld::Add(Rigidbody& b) {
  if (b.slot_) return;
  auto slot = std::make_unique<BodySlot>();
  slot->body = &b;
  slot->wasKinematic = b.isKinematic;
  b.slot_ = slot.get();
  // Unlike a collider's id, this one is new on every registration, so a body added again goes
  // last.
  const std::uint64_t id = impl_->nextBody++;
  impl_->bodyIds[&b] = id;
  impl_->bodies[id] = std::move(slot);
  MarkSubtreeDirty(b.gameObject());  // body roots below it change
}

void PhysicsWorld::Remove(Rigidbody& b) {
  auto* slot = static_cast<BodySlot*>(b.slot_);
  if (!slot) return;
  impl_->DropBullet(*slot);
  // Goes by the body recorded in each slot, not by the hierarchy, so no slot keeps a pointer to
  // `b` even if its object has since moved elsewhere.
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
  // Before a step has built the Bullet body there is nothing to push to.
  if (!slot || !slot->rb) return;
  slot->rb->setLinearVelocity(ToBt(b.velocity_));
  // A sleeping body would not move with its new velocity until something woke it.
  slot->rb->activate(true);
}

void PhysicsWorld::MarkSubtreeDirty(const SceneObject& root) {
  impl_->rescan = true;
  for (auto& [cid, s] : impl_->colliders)
    for (const SceneObject* o = &s->collider->gameObject(); o; o = o->parentObject())
      if (o == &root) {
        s->dirty = true;
        break;
      }
}

void PhysicsWorld::SetCharacterRoot(SceneObject& root, bool isRoot) {
  // Roots are counted: after two calls with true, one with false leaves the count at 1 and the
  // object is still a root.
  if (isRoot)
    ++impl_->characterRoots[&root];
  else if (auto it = impl_->characterRoots.find(&root); it != impl_->characterRoots.end() && --it->second <= 0)
    impl_->characterRoots.erase(it);
  MarkSubtreeDirty(root);
}

bool PhysicsWorld::IsCharacterRoot(const SceneObject& obj) const { return impl_->characterRoots.count(&obj) != 0; }

bool PhysicsWorld::KnownBodyRoot(const Collider& c, SceneObject*& root) const {
  const auto* s = static_cast<const ColliderSlot*>(c.slot_);
  // True with a null `root` is a valid answer: the collider is known to have no body root.
  if (!s || s->dirty || !s->inBullet || !ChainHolds(*s)) return false;
  root = s->root;
  return true;
}

// Only a collider that moves with a body has a root; those of `root` are listed by it
// (a collider only gets its root in the step that lists it again).
void PhysicsWorld::Teleported(const SceneObject& root) {
  if (auto it = impl_->movingByRoot.find(&root); it != impl_->movingByRoot.end())
    for (ColliderSlot* s : it->second) s->teleported = true;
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
  ++steps_;
  // The order matters: Bullet must step from the objects' current poses, and triggers must be
  // tested against where the bodies ended up.
  SyncColliders(dt);
  StepBodies(dt);
  ++impl_->solidsEpoch;  // solids moved, came or went in these two stages
  TrackTriggers();
}

}  // namespace pr
