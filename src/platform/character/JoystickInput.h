#pragma once
// Feeds a character's Locomotion from a VirtualJoystick: "Horizontal" along world x and
// "Vertical" along world z, or along the flattened axes of `view` (a camera) when set.
// Without a `joystick` reference it uses the first VirtualJoystick of the scene.
#include <string_view>

#include "platform/character/Locomotion.h"
#include "platform/character/VirtualJoystick.h"
#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"

namespace pr {

class JoystickInput : public Component {
 public:
  static constexpr std::string_view kTypeName = "JoystickInput";
  static void Reflect(TypeBuilder<JoystickInput>& t) {
    t.Field("joystick", &JoystickInput::joystick).Field("view", &JoystickInput::view);
  }

  Ref<VirtualJoystick> joystick;
  Ref<Transform> view;

  void Start() override;
  void FixedUpdate() override;
  void OnDisable() override;

 private:
  Ref<Locomotion> locomotion_;
};

}  // namespace pr
