/*
 * Carries an object along a route by spending a distance budget, speed times the fixed time step,
 * in each physics step. Start checks the settings, places the object on the first point and aims
 * at the second; FixedUpdate then moves towards target_ and picks the next one on arrival. If the
 * check fails, valid_ stays false and FixedUpdate does nothing.
 */
#include "platform/physics/PlatformMover.h"

#include <cmath>

#include "platform/core/Log.h"

namespace pr {

void PlatformMover::Validate(const PlatformMover& m, Validation& v) {
  if (m.points.size() < 2) v.Fail("points", "needs at least 2 points, got " + std::to_string(m.points.size()));
  if (!std::isfinite(m.speed) || m.speed <= 0.0f) v.Fail("speed", "must be above 0, got " + LogText(m.speed));
  if (!std::isfinite(m.waitTime) || m.waitTime < 0.0f) v.Fail("waitTime", "must not be negative, got " + LogText(m.waitTime));
}

void PlatformMover::Start() {
  Validation v;
  Validate(*this, v);
  valid_ = v.ok();
  if (!valid_) {
    LogError("PlatformMover on '", gameObject().name(), "': ", v.faults()[0].field, " ", v.faults()[0].reason,
             "; it stays still");
    return;
  }
  transform().SetPosition(points[0]);
  target_ = 1;
  direction_ = 1;
}

void PlatformMover::FixedUpdate() {
  if (!valid_ || points.size() < 2) return;
  float step = speed * engine().fixedDeltaTime();
  // With waitTime 0.05 and a 0.02 step, three steps are spent here; the fourth moves.
  if (wait_ > 0.0f) {
    wait_ -= engine().fixedDeltaTime();
    return;
  }
  Vec3 pos = transform().position();
  // Several points may be passed in one step when they are close together; bounded by
  // the number of points so a degenerate route cannot spin.
  for (std::size_t guard = 0; guard <= points.size() && step > 0.0f; ++guard) {
    if (target_ >= points.size()) target_ = 0;
    const Vec3 to = points[target_];
    const float dist = glm::length(to - pos);
    // As step is above 0 here, the division below cannot be by zero.
    if (dist > step) {
      pos += (to - pos) * (step / dist);
      break;
    }
    pos = to;
    step -= dist;
    if (pingPong) {
      // Turns at either end before stepping: three points give targets 1, 2, 1, 0, 1.
      if (target_ + 1 >= points.size()) direction_ = -1;
      if (target_ == 0) direction_ = 1;
      target_ = static_cast<std::size_t>(static_cast<long>(target_) + direction_);
    } else {
      target_ = (target_ + 1) % points.size();
    }
    if (waitTime > 0.0f) {
      wait_ = waitTime;
      break;
    }
  }
  transform().SetPosition(pos);
}

}  // namespace pr
