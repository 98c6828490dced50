#pragma once
// The fall device's activator, one per character rig: watches the local player's own
// character, offers the deploy button while it is high up, opens the device (by the button,
// or by itself low down once the lobby is over), hands it the character and the steering
// joystick, and removes it when fall damage comes back. Only the copy whose rig the local
// peer owns steers and gives the character back its vulnerability and controls.
#include <string_view>

#include "platform/core/Component.h"
#include "platform/net/NetworkView.h"

namespace pr {

class ActivarDispositivoCaida : public Component {
 public:
  static constexpr std::string_view kTypeName = "ActivarDispositivoCaida";
  static void Reflect(TypeBuilder<ActivarDispositivoCaida>& t) {
    t.Field("DispositivoCaida", &ActivarDispositivoCaida::DispositivoCaida)
        .Field("esteEliminar", &ActivarDispositivoCaida::esteEliminar)
        .Field("viewJugador", &ActivarDispositivoCaida::viewJugador)
        .Method("EncontrarMiJugador", &ActivarDispositivoCaida::EncontrarMiJugador)
        .Method("mostrarBoton", &ActivarDispositivoCaida::mostrarBoton)
        .Method("ActivarDispositivo", &ActivarDispositivoCaida::ActivarDispositivo)
        .Method("EliminarDispositivo", &ActivarDispositivoCaida::EliminarDispositivo);
  }
  static void Validate(const ActivarDispositivoCaida& c, Validation& v);

  static constexpr float kButtonAbove = 31.0f;  // the deploy button is offered above this
  static constexpr float kOpenBand = 30.0f;     // opens by itself strictly within +-this
  static constexpr const char* kTimerTag = "Timer";
  static constexpr const char* kDeployTag = "Despliegue";
  static constexpr const char* kJoystickTag = "DispoditivoControllerJoystick";
  static constexpr const char* kControlsTag = "GameController";
  static constexpr const char* kControlsName = "VirtualControls";

  Ref<SceneObject> DispositivoCaida;  // the device, inactive until deployed
  Ref<SceneObject> esteEliminar;      // removed with the device
  Ref<NetworkView> viewJugador;       // the rig this device belongs to
  Ref<SceneObject> jugador;           // the local player's own character (found)
  Ref<SceneObject> timer;             // carries the race clock (found by tag)
  Ref<SceneObject> buttonDespliegue;  // child 0: the deploy button; child 1: shown when open
  Ref<SceneObject> buttonMostrar;     // the deploy button
  bool caida = true;                  // the opened device is yet to be handed over

  void Start() override;
  void Update() override;

  void EncontrarMiJugador();
  void mostrarBoton();
  void ActivarDispositivo();
  void EliminarDispositivo();

  // Whether this copy acts for the local player.
  bool OwnsRig() const;

 private:
  bool LobbyOver() const;
  // Logs a setup fault once per kind, so a frame-by-frame check does not flood the log.
  void Fault(int bit, const char* what);

  bool listening_ = false;  // the press of buttonMostrar reaches ActivarDispositivo
  unsigned faults_ = 0;
};

}  // namespace pr
