#pragma once
// A kinematic capsule character. Every physics step it turns the input direction into a
// ground velocity (speed, acceleration, ground damping), adds pending forces and gravity,
// and moves by sweeping its capsule through the solid colliders: it slides along walls,
// steps up small ledges, stands on the ground (also on moving kinematic bodies, which
// carry it) and is pushed out of whatever moves into it. Its position is the bottom of
// the capsule.
//
// Who drives it does not matter: a joystick, an autopilot, a keyboard or a navigation
// agent all call SetInput.
//
// The capsule here (radius, height) is only for moving. What other bodies and triggers
// meet are the Collider components on its object and below it: they count as part of
// this character (their body root), so its trigger contacts reach this object too.
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/character/Ability.h"
#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"

namespace pr {

class Collider;
class Health;
class PhysicsWorld;

class Locomotion : public Component {
 public:
  static constexpr std::string_view kTypeName = "Locomotion";
  static void Reflect(TypeBuilder<Locomotion>& t) {
    t.Field("speed", &Locomotion::speed)
        .Field("acceleration", &Locomotion::acceleration)
        .Field("groundDamping", &Locomotion::groundDamping)
        .Field("airControl", &Locomotion::airControl)
        .Field("mass", &Locomotion::mass)
        .Field("gravity", &Locomotion::gravity)
        .Field("radius", &Locomotion::radius)
        .Field("height", &Locomotion::height)
        .Field("stepOffset", &Locomotion::stepOffset)
        .Field("maxSlope", &Locomotion::maxSlope)
        .Field("turnSpeed", &Locomotion::turnSpeed)
        .Field("maxFallSpeed", &Locomotion::maxFallSpeed);
  }
  static void Validate(const Locomotion& l, Validation& v);

  float speed = 6.0f;            // ground speed at full input, units per second
  float acceleration = 40.0f;    // most the ground velocity changes per second
  // Share of the gap between the ground velocity and the wanted one closed per 1/60 s,
  // 0..1: the smaller, the longer the character keeps sliding.
  float groundDamping = 0.27f;
  float airControl = 0.3f;       // input's effect in the air, as a share of on the ground
  float mass = 0.1f;             // AddForce divides by it
  float gravity = 9.81f;         // downward acceleration, units per second squared
  float radius = 0.4f;
  float height = 1.8f;
  float stepOffset = 0.3f;       // highest ledge it walks up
  float maxSlope = 50.0f;        // steepest ground, degrees
  float turnSpeed = 720.0f;      // degrees per second towards the input direction
  float maxFallSpeed = 60.0f;

  Locomotion();
  ~Locomotion() override;

  // World direction to move in; y is ignored and the length is capped at 1.
  void SetInput(Vec3 worldDirection);
  Vec3 input() const { return input_; }

  int AbilityCount() const { return static_cast<int>(abilities_.size()); }
  // nullptr when `index` is out of range.
  Ability* GetAbility(int index) const;
  Ability& AddAbility(std::unique_ptr<Ability> ability);
  bool IsRagdoll() const { return abilities_[0]->IsActive(); }

  // Adds `force` over the next physics step: velocity += force * step time / mass.
  void AddForce(Vec3 force);
  // Immediate placement; the motion is reset, the rotation kept.
  void SetPosition(Vec3 position);
  void SetPositionAndRotation(Vec3 position, Quat rotation);

  bool IsGrounded() const { return grounded_; }
  Vec3 velocity() const { return velocity_; }
  // The collider stood on after the last step (nullptr in the air).
  Collider* groundCollider() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;

 private:
  // One physics step's move as its steps, with what they share (Locomotion.cpp).
  struct Mover;
  void Move(float dt);
  void Land(float fallHeight);
  void Placed();
  bool ControlsAllowed() const;
  Health* FindHealth() const;

  std::vector<std::unique_ptr<Ability>> abilities_;
  Vec3 input_{0.0f};
  Vec3 velocity_{0.0f};
  Vec3 pendingForce_{0.0f};
  bool grounded_ = false;
  bool valid_ = true;
  bool placed_ = true;
  bool badPoseLogged_ = false;  // placed since the last step (or new)
  float fallStartY_ = 0.0f;
  Ref<Collider> ground_;
  // Where it stood on the ground and the ground's pose then: carried by the ground from
  // there once the ground moves (its place in the ground's frame is worked out only then).
  Vec3 groundAt_{0.0f};
  Quat groundRotation_ = QuatIdentity();
  Vec3 groundPosition_{0.0f};
  // A value computed again only when what it is made from changes (compared by the bits:
  // the functions here tell -0 from +0).
  struct Remembered {
    std::array<float, 4> key{};
    float value = 0.0f;
    bool valid = false;
    template <typename Fn>
    float Of(const std::array<float, 4>& k, Fn fn) {
      if (!valid || std::memcmp(k.data(), key.data(), sizeof key) != 0) {
        key = k;
        value = fn();
        valid = true;
      }
      return value;
    }
  };
  Remembered cosSlope_, alpha_, want_, have_;
  PhysicsWorld* world_ = nullptr;  // the engine's, kept: services live as long as it
  // The Health found last and where: components are only appended and removed in order,
  // so while it is alive at the same place, nothing before it has changed.
  mutable Ref<Health> health_;
  mutable std::size_t healthIndex_ = 0;
};

}  // namespace pr
