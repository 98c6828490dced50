#include "survival/Reaparecer.h"

#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"
#include "survival/Checkpoint.h"
#include "survival/FallRespawn.h"
#include "survival/Respawn.h"

namespace pr {

namespace {
// The first object tagged "Player" with a network view that the local peer owns.
SceneObject* FindOwnCharacter(Engine& e) {
  const int me = Net(e).LocalActorNumber();
  for (SceneObject* o : e.FindObjectsWithTag("Player"))
    if (const NetworkView* view = o->GetComponent<NetworkView>(); view && view->owner() == me) return o;
  return nullptr;
}
}  // namespace

void Reaparecer::Validate(const Reaparecer& c, Validation& v) {
  if (!c.pisoFinal) v.Fail("pisoFinal", "is not set");
  ValidateRespawnPoints(c.engine(), c.respawns, "respawns", v);
  ValidateFinishManagers(c.engine(), v);
}

void Reaparecer::OnEnable() {
  if (!Activo) SetEnabled(false);  // respawning is off for the whole course
}

void Reaparecer::Update() {
  if (!jugador) {
    jugador = FindOwnCharacter(engine());
    leftPlane_ = false;
    return;
  }
  if (!pisoFinal) {
    if (lastFault_ != "pisoFinal") LogError("Reaparecer on '", gameObject().name(), "': pisoFinal is not set");
    lastFault_ = "pisoFinal";
    return;
  }
  if (!leftPlane_) {
    // Still waiting for the plane, whatever the fall limit: putting it back would take it
    // off the plane before the flight.
    if (jugador->transform().position().y < kAboardBelow) return;
    leftPlane_ = true;
  }
  if (HasFallen(*jugador, *pisoFinal)) PutBack(*this, *jugador, respawns, nullptr, lastFault_);
}

}  // namespace pr
