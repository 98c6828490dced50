/*
 * Fails a sphere whose radius is NaN, infinite or below zero; a zero radius passes.
 */
#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/Collider.h"

namespace pr {

void SphereCollider::Validate(const SphereCollider& c, Validation& v) {
  if (!std::isfinite(c.radius) || c.radius < 0.0f) v.Fail("radius", "must not be negative, got " + LogText(c.radius));
}

}  // namespace pr
