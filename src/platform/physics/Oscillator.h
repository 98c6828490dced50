#pragma once
// Swings its object back and forth about a local axis (a hammer): the rotation is the
// starting rotation turned by amplitude * sin(2*pi*(t / period + phase)) degrees. Runs in
// the physics step, so bodies on or under it see each step's pose.
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"

namespace pr {

class Oscillator : public Component {
 public:
  static constexpr std::string_view kTypeName = "Oscillator";
  static void Reflect(TypeBuilder<Oscillator>& t) {
    t.Field("axis", &Oscillator::axis)
        .Field("amplitude", &Oscillator::amplitude)
        .Field("period", &Oscillator::period)
        .Field("phase", &Oscillator::phase);
  }
  static void Validate(const Oscillator& o, Validation& v);

  Vec3 axis{0.0f, 0.0f, 1.0f};  // in the object's starting local frame
  float amplitude = 60.0f;      // degrees either side
  float period = 2.0f;          // seconds for a full swing there and back
  float phase = 0.0f;           // share of a period, 0..1

  // The current swing angle in degrees.
  float angle() const { return angle_; }

  void Awake() override;
  void FixedUpdate() override;

 private:
  Quat base_ = QuatIdentity();
  // The unit axis, worked out again only when `axis` is set to other bits.
  Vec3 axisSeen_{0.0f};
  Vec3 axisUnit_{0.0f};
  bool haveAxis_ = false;
  double time_ = 0.0;
  float angle_ = 0.0f;
  bool valid_ = true;
};

}  // namespace pr
