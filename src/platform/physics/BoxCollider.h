/*
 * A box shape sized by full edge lengths; Collider::worldShape scales and then halves them, so
 * size 2 at scale 3 gives half extent 3.
 */
#pragma once
#include "platform/physics/Collider.h"

namespace pr {

class BoxCollider : public Collider {
 public:
  static constexpr std::string_view kTypeName = "BoxCollider";
  static void Reflect(TypeBuilder<BoxCollider>& t) { t.Inherit<Collider>().Field("size", &BoxCollider::size); }
  static void Validate(const BoxCollider& c, Validation& v);

  Vec3 size{1.0f};  // full edge lengths in local space

  ShapeKind kind() const override { return ShapeKind::Box; }
};

}  // namespace pr
