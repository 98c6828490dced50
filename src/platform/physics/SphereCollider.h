/*
 * Adds a radius to Collider and answers with the Sphere kind; Reflect registers the field as
 * "radius", the name Validate reports its failures under.
 */
#pragma once
#include "platform/physics/Collider.h"

namespace pr {

class SphereCollider : public Collider {
 public:
  static constexpr std::string_view kTypeName = "SphereCollider";
  static void Reflect(TypeBuilder<SphereCollider>& t) { t.Inherit<Collider>().Field("radius", &SphereCollider::radius); }
  static void Validate(const SphereCollider& c, Validation& v);

  float radius = 0.5f;

  ShapeKind kind() const override { return ShapeKind::Sphere; }
};

}  // namespace pr
