/*
 * Moves the character and the device down together, once per frame in LateUpdate. Nothing moves
 * until EmpezarCaida has set caida and jugador is assigned. Start disables the component when the
 * activator is missing or does not own the rig, and removal is handed on to that same activator.
 */
#include "dropplane/MoverDispositivo.h"

#include "dropplane/ActivarDispositivoCaida.h"
#include "dropplane/OwnCharacter.h"
#include "platform/character/VirtualJoystick.h"

namespace pr {

void MoverDispositivo::Validate(const MoverDispositivo& c, Validation& v) {
  if (!c.DispositivoCaida) v.Fail("DispositivoCaida", "is not set");
  else if (!c.DispositivoCaida->GetComponent<ActivarDispositivoCaida>())
    v.Fail("DispositivoCaida", "has no ActivarDispositivoCaida");
}

ActivarDispositivoCaida* MoverDispositivo::activator() const {
  return DispositivoCaida ? DispositivoCaida->GetComponent<ActivarDispositivoCaida>() : nullptr;
}

void MoverDispositivo::Start() {
  const ActivarDispositivoCaida* a = activator();
  if (!a || !a->OwnsRig()) SetEnabled(false);
}

void MoverDispositivo::LateUpdate() {
  if (caida) ycaida();
}

void MoverDispositivo::ycaida() {
  if (!jugador) return;
  // An unset joystick reads as zero on both axes, so the character still sinks straight down.
  const float h = ControllerDispositivo ? ControllerDispositivo->GetAxis("Horizontal") : 0.0f;
  const float v = ControllerDispositivo ? ControllerDispositivo->GetAxis("Vertical") : 0.0f;
  const float dt = engine().deltaTime();
  // Axis values act directly as units per second: with h 0.5, v 0, cambioCaida 1 and dt 0.02 the
  // offset is (0.01, -0.02, 0).
  const Vec3 offset(h * dt, -cambioCaida * dt, v * dt);
  // Taken before the character moves: the device may hang below it and move along.
  const Vec3 devicePos = transform().position();
  PlaceCharacter(*jugador, jugador->transform().position() + offset);
  transform().SetPosition(devicePos + offset);
  transform().SetRotation(jugador->transform().rotation());
}

void MoverDispositivo::EliminarDispositivo() {
  if (ActivarDispositivoCaida* a = activator()) a->EliminarDispositivo();
}

}  // namespace pr
