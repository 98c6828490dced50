#pragma once
// Base of the collision shapes. A collider is either solid (it blocks characters and
// bodies) or a trigger (it only reports overlaps). Which body it belongs to is decided by
// its place in the hierarchy: the nearest object at or above it that carries an enabled
// Rigidbody or a character (Locomotion) is its body root; a collider without one is part
// of the static course.
//
// A collider's own numbers (size, radius, height, center, isTrigger) and its object's layer
// are read when it joins the world; one that moves with a body reads them again on every
// step, a static one when marked (PhysicsWorld::MarkShapeDirty). Static colliders follow
// their objects' moves (and new parents) without being told.
//
// Trigger events: enter once when an overlap begins, stay on every physics step while it
// lasts (the step it began included), exit once when it ends. An overlap also ends when
// either collider is disabled, its object deactivated or destroyed; that exit is delivered
// at once, while both colliders still exist.
#include <cstdint>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"

namespace pr {

class PhysicsWorld;
class Rigidbody;

enum class ShapeKind { Box, Sphere, Capsule };

// A collider's shape in world space, as queries and the navmesh builder see it.
struct WorldShape {
  ShapeKind kind = ShapeKind::Box;
  Vec3 center{0.0f};           // world centre of the shape
  Quat rotation = QuatIdentity();
  Vec3 halfExtents{0.0f};      // box: half size per local axis, scale applied
  float radius = 0.0f;         // sphere, capsule: scale applied
  float height = 0.0f;         // capsule: total height along local y, caps included
};

class Collider : public Component {
 public:
  static constexpr std::string_view kTypeName = "Collider";
  static void Reflect(TypeBuilder<Collider>& t) { t.Field("isTrigger", &Collider::isTrigger).Field("center", &Collider::center); }

  bool isTrigger = false;
  Vec3 center{0.0f};  // shape centre in the object's local space

  virtual ShapeKind kind() const = 0;
  WorldShape worldShape() const;

  // The object whose body this collider moves with (Rigidbody or character), or nullptr
  // for the static course.
  SceneObject* bodyRoot() const;
  Rigidbody* attachedRigidbody() const;
  // Solid, enabled, active and not moving with any body: part of the walkable course.
  bool isStaticSolid() const;
  // Order of creation in this engine; the order of trigger events follows it.
  std::uint64_t id() const { return id_; }

  void OnEnable() override;
  void OnDisable() override;

 protected:
  // The shape's own numbers changed (size, radius, ...): rebuild it on the next step.
  void MarkShapeDirty();

 private:
  friend class PhysicsWorld;
  std::uint64_t id_ = 0;
  void* slot_ = nullptr;  // the world's record of this collider
};

}  // namespace pr

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/SphereCollider.h"
