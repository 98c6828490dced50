/*
 * Enters a body into the physics world while it is enabled and hands that world its velocity
 * changes. AddImpulse goes through SetVelocity, so both share the finite check, and velocity_ is
 * stored before the world is told.
 */
#include "platform/physics/Rigidbody.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"

namespace pr {

void Rigidbody::Validate(const Rigidbody& b, Validation& v) {
  if (!std::isfinite(b.mass) || b.mass < 0.0f)
    v.Fail("mass", "must not be negative, got " + LogText(b.mass));
  else if (b.mass == 0.0f && !b.isKinematic)
    v.Fail("mass", "must be above 0 for a dynamic body (or set isKinematic)");
  // NaN compares false with both bounds, so it needs the isfinite test.
  if (!std::isfinite(b.drag) || b.drag < 0.0f || b.drag > 1.0f) v.Fail("drag", "must lie in 0..1, got " + LogText(b.drag));
}

void Rigidbody::OnEnable() {
  if (!isKinematic && !(mass > 0.0f && std::isfinite(mass)))
    LogError("Rigidbody on '", gameObject().name(), "': mass ", mass, " is not above 0; using 1");
  Physics(engine()).Add(*this);
}

void Rigidbody::OnDisable() {
  // The world may already be gone, hence the lookup that can yield null.
  if (PhysicsWorld* w = engine().FindService<PhysicsWorld>()) w->Remove(*this);
}

Vec3 Rigidbody::velocity() const { return velocity_; }
Vec3 Rigidbody::angularVelocity() const { return angularVelocity_; }

void Rigidbody::SetVelocity(Vec3 v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
    LogError("Rigidbody on '", gameObject().name(), "': velocity is not finite; ignored");
    return;
  }
  if (isKinematic) return;
  velocity_ = v;
  if (PhysicsWorld* w = engine().FindService<PhysicsWorld>()) w->PushVelocity(*this);
}

void Rigidbody::AddImpulse(Vec3 impulse) {
  if (isKinematic || !(mass > 0.0f)) return;
  // An impulse of 10 on mass 2 adds 5 to the velocity.
  SetVelocity(velocity_ + impulse / mass);
}

}  // namespace pr
