/*
 * Polls the race clock and starts the flight once, when the shown countdown is low enough or the
 * lobby is over.
 */
#include "dropplane/InicioVuelo.h"

#include "dropplane/AvionScript.h"
#include "race/RaceClock.h"

namespace pr {

void InicioVuelo::Validate(const InicioVuelo& c, Validation& v) {
  if (!c.avion) v.Fail("avion", "is not set");
  if (!c.reloj) {
    v.Fail("reloj", "is not set");
  } else if (c.segundosLobby < 0 || c.segundosLobby >= c.reloj->minutos * 60 + c.reloj->segundos) {
    v.Fail("segundosLobby", "must be at least 0 and less than the clock's lobby time (" +
                                std::to_string(c.reloj->minutos * 60 + c.reloj->segundos) +
                                " s), or the flight never starts");
  }
}

void InicioVuelo::Update() {
  if (!reloj || !avion) return;
  const RaceClock& c = *reloj;
  const int left = c.GetM() * 60 + c.GetS();
  // Before the clock first shows a time it reads 0:00, which is no moment of the countdown.
  if (!c.shown()) return;
  // With segundosLobby at 10, 0:11 waits and 0:10 starts; once GetFinLoby() is true the time left
  // no longer counts.
  if (!c.GetFinLoby() && left > segundosLobby) return;
  started_ = true;
  // Switches its own polling off, so a later frame does not call inicioAvion again.
  SetEnabled(false);
  avion->inicioAvion();
}

}  // namespace pr
