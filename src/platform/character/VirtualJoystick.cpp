/*
 * Holds the two stick axes, cleaned as SetAxes stores them, so the getters can hand them out
 * unchecked.
 */
#include "platform/character/VirtualJoystick.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pr {
namespace {
// The finite test comes first because clamp would pass NaN through; an infinite value also reads
// 0, not 1.
float Axis(float f) { return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f; }
}  // namespace

void VirtualJoystick::SetAxes(float horizontal, float vertical) {
  h_ = Axis(horizontal);
  v_ = Axis(vertical);
}

float VirtualJoystick::GetAxis(std::string_view axis) const {
  if (axis == "Horizontal") return h_;
  if (axis == "Vertical") return v_;
  if (!warned_) {
    warned_ = true;
    LogError("VirtualJoystick: unknown axis '", std::string(axis), "' (use \"Horizontal\" or \"Vertical\")");
  }
  return 0.0f;
}

}  // namespace pr
