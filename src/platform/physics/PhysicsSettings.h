#pragma once
// A scene's physics settings, from content: the world's gravity (for rigid bodies) and
// the object layers that never meet (triggers included). Applied when it wakes; the world
// starts afresh with every scene load.
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"

namespace pr {

class PhysicsSettings : public Component {
 public:
  static constexpr std::string_view kTypeName = "PhysicsSettings";
  static void Reflect(TypeBuilder<PhysicsSettings>& t) {
    t.Field("gravity", &PhysicsSettings::gravity).Field("ignoreLayerPairs", &PhysicsSettings::ignoreLayerPairs);
  }
  static void Validate(const PhysicsSettings& s, Validation& v);

  Vec3 gravity{0.0f, -9.81f, 0.0f};
  std::vector<int> ignoreLayerPairs;  // flat pairs: [a, b, c, d] keeps a from b and c from d

  void Awake() override;
};

}  // namespace pr
