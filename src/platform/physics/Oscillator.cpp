/*
 * Turns an object to and fro on a sine wave. Awake keeps the starting rotation and checks the
 * fields; if that fails, FixedUpdate does nothing. Otherwise each step works out the pose afresh
 * from the summed time, so rotation errors don't pile up.
 */
#include "platform/physics/Oscillator.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/core/Log.h"

namespace pr {

void Oscillator::Validate(const Oscillator& o, Validation& v) {
  if (!std::isfinite(o.period) || o.period <= 0.0f) v.Fail("period", "must be above 0 seconds, got " + LogText(o.period));
  if (!std::isfinite(o.amplitude)) v.Fail("amplitude", "must be a finite number of degrees");
  if (!std::isfinite(o.phase)) v.Fail("phase", "must be a finite share of a period");
  // Negated so that a NaN length fails too.
  if (!(glm::length(o.axis) > 1e-6f)) v.Fail("axis", "must not be the zero vector");
}

void Oscillator::Awake() {
  base_ = transform().localRotation();
  Validation v;
  Validate(*this, v);
  valid_ = v.ok();
  if (!valid_) LogError("Oscillator on '", gameObject().name(), "': ", v.faults()[0].field, " ", v.faults()[0].reason, "; it stays still");
}

void Oscillator::FixedUpdate() {
  if (!valid_) return;
  time_ += engine().fixedDeltaTime();
  const double turns = time_ / period + phase;
  // Only the fraction of a turn counts: period 2, phase 0, time 2.5 gives 1.25 turns, so sin(pi/2)
  // and the full amplitude.
  angle_ = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * (turns - std::floor(turns))));
  if (std::memcmp(&axis, &axisSeen_, sizeof axis) != 0 || !haveAxis_) {
    axisSeen_ = axis;
    axisUnit_ = glm::normalize(axis);
    haveAxis_ = true;
  }
  transform().SetLocalRotation(base_ * glm::angleAxis(glm::radians(angle_), axisUnit_));
}

}  // namespace pr
