#pragma once
// Holds a rigid body reference for the scene; no behaviour of its own.
#include <string_view>

#include "platform/core/Component.h"
#include "platform/physics/Rigidbody.h"

namespace pr {

class Balansa : public Component {
 public:
  static constexpr std::string_view kTypeName = "Balansa";
  static void Reflect(TypeBuilder<Balansa>& t) { t.Field("rg", &Balansa::rg); }

  Ref<Rigidbody> rg;
};

}  // namespace pr
