/*
 * Ties colliders to the physics world and works out which object's body they belong to and what
 * shape they have in world space. Enabling registers the collider and disabling removes it. Body
 * lookups take the world's stored answer first and walk up the parents only without one.
 */
#include "platform/physics/Collider.h"

#include <algorithm>

#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace pr {

void Collider::OnEnable() { Physics(engine()).Add(*this); }

void Collider::OnDisable() {
  if (PhysicsWorld* w = engine().FindService<PhysicsWorld>()) w->Remove(*this);
}

void Collider::MarkShapeDirty() {
  if (PhysicsWorld* w = engine().FindService<PhysicsWorld>()) w->MarkShapeDirty(*this);
}

SceneObject* Collider::bodyRoot() const {
  const PhysicsWorld* w = engine().FindService<PhysicsWorld>();
  // The world classified this collider when it last changed; nothing moved it to another
  // body since unless its slot was marked for rebuilding.
  SceneObject* known = nullptr;
  // If this returns true with known still null, that null is the answer and the walk is skipped.
  if (w && w->KnownBodyRoot(*this, known)) return known;
  // The nearest match wins, starting at this object; inactive rigidbodies are passed over.
  for (SceneObject* o = &gameObject(); o; o = o->parentObject()) {
    for (Rigidbody* rb : o->GetComponents<Rigidbody>())
      if (rb->isActiveAndEnabled()) return o;
    if (w && w->IsCharacterRoot(*o)) return o;
  }
  return nullptr;
}

Rigidbody* Collider::attachedRigidbody() const {
  SceneObject* root = bodyRoot();
  if (!root) return nullptr;
  for (Rigidbody* rb : root->GetComponents<Rigidbody>())
    if (rb->isActiveAndEnabled()) return rb;
  // Reached when the root is a character without an active rigidbody.
  return nullptr;
}

bool Collider::isStaticSolid() const { return !isTrigger && isActiveAndEnabled() && bodyRoot() == nullptr; }

WorldShape Collider::worldShape() const {
  const Transform& t = transform();
  const Vec3 s = glm::abs(t.lossyScale());
  WorldShape w;
  w.kind = kind();
  w.rotation = t.rotation();
  w.center = t.position() + w.rotation * (center * s);
  switch (w.kind) {
    case ShapeKind::Box:
      w.halfExtents = static_cast<const BoxCollider*>(this)->size * s * 0.5f;
      break;
    case ShapeKind::Sphere:
      w.radius = static_cast<const SphereCollider*>(this)->radius * std::max({s.x, s.y, s.z});
      break;
    case ShapeKind::Capsule: {
      const auto* c = static_cast<const CapsuleCollider*>(this);
      // Radius follows the larger of x and z, height follows y: scale (2, 3, 1) turns radius 0.5
      // and height 2 into 1 and 6.
      w.radius = c->radius * std::max(s.x, s.z);
      w.height = c->height * s.y;
      break;
    }
  }
  return w;
}

}  // namespace pr
