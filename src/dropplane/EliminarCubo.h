#pragma once
// On a collider of the fall device: the first touch of anything but the red zone or the
// launch zone removes the device.
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class EliminarCubo : public Component {
 public:
  static constexpr std::string_view kTypeName = "EliminarCubo";
  static void Reflect(TypeBuilder<EliminarCubo>& t) { t.Field("cube", &EliminarCubo::cube); }
  static void Validate(const EliminarCubo& c, Validation& v);

  static constexpr const char* kRedZoneTag = "ZonaRoja";

  Ref<SceneObject> cube;  // the device (carrying MoverDispositivo)

  void Start() override;
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace pr
