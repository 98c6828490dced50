/*
 * Checks radius and height independently, so one pass can report both; NaN and infinity fail like
 * negatives, while zero passes.
 */
#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/Collider.h"

namespace pr {

void CapsuleCollider::Validate(const CapsuleCollider& c, Validation& v) {
  if (!std::isfinite(c.radius) || c.radius < 0.0f) v.Fail("radius", "must not be negative, got " + LogText(c.radius));
  if (!std::isfinite(c.height) || c.height < 0.0f) v.Fail("height", "must not be negative, got " + LogText(c.height));
}

}  // namespace pr
