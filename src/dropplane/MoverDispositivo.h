#pragma once
// On the fall device: once opened and handed the character, it lowers the character at a
// steady speed and moves it sideways by the steering joystick, after every frame.
#include <string_view>

#include "platform/character/VirtualJoystick.h"
#include "platform/core/Component.h"

namespace pr {

class ActivarDispositivoCaida;

class MoverDispositivo : public Component {
 public:
  static constexpr std::string_view kTypeName = "MoverDispositivo";
  static void Reflect(TypeBuilder<MoverDispositivo>& t) {
    t.Field("cambioCaida", &MoverDispositivo::cambioCaida)
        .Field("DispositivoCaida", &MoverDispositivo::DispositivoCaida)
        .Method("EmpezarCaida", &MoverDispositivo::EmpezarCaida)
        .Method("EliminarDispositivo", &MoverDispositivo::EliminarDispositivo);
  }
  static void Validate(const MoverDispositivo& c, Validation& v);

  float cambioCaida = 1.0f;             // sinking speed, units per second
  Ref<SceneObject> DispositivoCaida;    // carries the activator that owns this device
  Ref<SceneObject> jugador;             // the character to move (set by the activator)
  Ref<VirtualJoystick> ControllerDispositivo;  // the steering joystick (set by the activator)
  bool caida = false;                   // steering

  void Start() override;
  void LateUpdate() override;

  void EmpezarCaida() { caida = true; }
  // One steering step.
  void ycaida();
  void EliminarDispositivo();

  ActivarDispositivoCaida* activator() const;
};

}  // namespace pr
