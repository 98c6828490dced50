/*
 * Checks the numbers of box, sphere and capsule colliders and records bad ones as faults in the
 * caller's Validation, leaving the collider unchanged. Zero lengths pass.
 */
#include <cmath>
#include <string>

#include "platform/core/Log.h"
#include "platform/physics/Collider.h"

namespace pr {
namespace {

bool Finite(float f) { return std::isfinite(f); }

void CheckLength(Validation& v, const char* field, float value) {
  // Needed besides the sign test: NaN < 0 is false.
  if (!Finite(value))
    v.Fail(field, "must be a finite number");
  else if (value < 0.0f)
    v.Fail(field, "must not be negative, got " + LogText(value));
}

}  // namespace

void BoxCollider::Validate(const BoxCollider& c, Validation& v) {
  for (int i = 0; i < 3; ++i) {
    if (!Finite(c.size[i]) || c.size[i] < 0.0f) {
      // One fault shows all three lengths, so the loop stops at the first bad one.
      v.Fail("size", "edge lengths must not be negative, got " + LogText(c.size.x, ", ", c.size.y, ", ", c.size.z));
      break;
    }
  }
}

void SphereCollider::Validate(const SphereCollider& c, Validation& v) { CheckLength(v, "radius", c.radius); }

void CapsuleCollider::Validate(const CapsuleCollider& c, Validation& v) {
  CheckLength(v, "radius", c.radius);
  CheckLength(v, "height", c.height);
}

}  // namespace pr
