#pragma once
// A body that moves its object. Dynamic (not kinematic): Bullet integrates it under
// gravity and contacts, and the object follows; its shape is made of the solid colliders
// on its own object. Kinematic: it follows its object's transform (moved by code or a
// motion component) and pushes dynamic bodies; velocity() reports how it moved in the
// last physics step.
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"

namespace pr {

class Rigidbody : public Component {
 public:
  static constexpr std::string_view kTypeName = "Rigidbody";
  static void Reflect(TypeBuilder<Rigidbody>& t) {
    t.Field("mass", &Rigidbody::mass)
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("drag", &Rigidbody::drag)
        .Field("freezeRotation", &Rigidbody::freezeRotation);
  }
  static void Validate(const Rigidbody& b, Validation& v);

  float mass = 1.0f;
  bool isKinematic = false;
  bool useGravity = true;
  float drag = 0.0f;            // linear damping per second, 0..1
  bool freezeRotation = false;  // contacts do not turn it

  Vec3 velocity() const;
  // Dynamic bodies take the velocity at once; a kinematic body keeps following its
  // transform and ignores it, as it is moved by whoever moves its object.
  void SetVelocity(Vec3 v);
  Vec3 angularVelocity() const;
  // An instantaneous change of momentum (velocity += impulse / mass) on a dynamic body.
  void AddImpulse(Vec3 impulse);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  Vec3 velocity_{0.0f};         // last known (kinematic: measured over the last step)
  Vec3 angularVelocity_{0.0f};
  void* slot_ = nullptr;        // the world's record of this body
};

}  // namespace pr
