#pragma once
#include "platform/physics/Collider.h"

namespace pr {

// Upright along the object's local y axis; `height` includes both caps.
class CapsuleCollider : public Collider {
 public:
  static constexpr std::string_view kTypeName = "CapsuleCollider";
  static void Reflect(TypeBuilder<CapsuleCollider>& t) {
    t.Inherit<Collider>().Field("radius", &CapsuleCollider::radius).Field("height", &CapsuleCollider::height);
  }
  static void Validate(const CapsuleCollider& c, Validation& v);

  float radius = 0.5f;
  float height = 2.0f;

  ShapeKind kind() const override { return ShapeKind::Capsule; }
};

}  // namespace pr
