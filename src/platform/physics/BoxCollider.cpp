/*
 * Rejects a box with any negative, infinite or NaN edge; zero passes, and a single failure reports
 * all three lengths.
 */
#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/Collider.h"

namespace pr {

void BoxCollider::Validate(const BoxCollider& c, Validation& v) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(c.size[i]) || c.size[i] < 0.0f) {
      v.Fail("size", "edge lengths must not be negative, got " + LogText(c.size.x, ", ", c.size.y, ", ", c.size.z));
      break;
    }
  }
}

}  // namespace pr
