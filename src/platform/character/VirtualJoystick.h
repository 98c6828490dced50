#pragma once
// The on-screen stick: two axes in -1..1, set by whatever reads the player's input (touch,
// keyboard, the headless autopilot).
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"

namespace pr {

class VirtualJoystick : public Component {
 public:
  static constexpr std::string_view kTypeName = "VirtualJoystick";
  static void Reflect(TypeBuilder<VirtualJoystick>& t) { t.Method("SetAxes", &VirtualJoystick::SetAxes); }

  // Each axis is clamped to -1..1; a value that is not a number counts as 0.
  void SetAxes(float horizontal, float vertical);
  // "Horizontal" or "Vertical"; any other name reads 0 (and is logged once).
  float GetAxis(std::string_view axis) const;
  float horizontal() const { return h_; }
  float vertical() const { return v_; }

 private:
  float h_ = 0.0f;
  float v_ = 0.0f;
  mutable bool warned_ = false;
};

}  // namespace pr
