#pragma once
// On each removal zone: destroys this peer's copy of every obstacle ("Obstaculo") that
// enters; anything else passes untouched.
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class MovimientoObstaculos : public Component {
 public:
  static constexpr std::string_view kTypeName = "MovimientoObstaculos";

  void OnTriggerEnter(Collider& other) override;
};

}  // namespace pr
