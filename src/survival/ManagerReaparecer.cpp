/*
 * Each frame tests the placed character against the final floor and, once HasFallen reports a
 * fall, passes it to PutBack with the rotation of direccionRespawn.
 */
#include "survival/ManagerReaparecer.h"

#include "survival/Checkpoint.h"
#include "survival/FallRespawn.h"
#include "survival/Respawn.h"

namespace pr {

void ManagerReaparecer::Validate(const ManagerReaparecer& c, Validation& v) {
  if (!c.jugador) v.Fail("jugador", "is not set");
  if (!c.pisoFinal) v.Fail("pisoFinal", "is not set");
  if (!c.direccionRespawn) v.Fail("direccionRespawn", "is not set");
  ValidateRespawnPoints(c.engine(), c.respawns, "respawns", v);
  ValidateFinishManagers(c.engine(), v);
}

void ManagerReaparecer::Update() {
  // Names only the first missing reference, in this order. A different one found later is logged
  // too, because it no longer equals lastFault_.
  const char* missing = !jugador ? "jugador" : !pisoFinal ? "pisoFinal" : !direccionRespawn ? "direccionRespawn" : nullptr;
  if (missing) {
    if (lastFault_ != missing) LogError("ManagerReaparecer on '", gameObject().name(), "': ", missing, " is not set");
    lastFault_ = missing;
    return;
  }
  if (!HasFallen(*jugador, *pisoFinal)) return;
  const Quat rotation = direccionRespawn->rotation();
  PutBack(*this, *jugador, respawns, &rotation, lastFault_);
}

}  // namespace pr
