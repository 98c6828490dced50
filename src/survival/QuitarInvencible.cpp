/*
 * Detects the landing with a chain of timed checks. LateUpdate starts the chain once,
 * ContadorEstado schedules itself again and compares heights, and the remote call it sends ends in
 * QuitarInvencibilidadRPC. The flag caida_ keeps the chain going until that handler clears it on
 * the owning peer.
 */
#include "survival/QuitarInvencible.h"

#include "platform/character/Health.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"

namespace pr {

void QuitarInvencible::Awake() { jugador = &gameObject(); }

void QuitarInvencible::Start() {
  if (!jugador) EncontrarMiJugador();
}

void QuitarInvencible::EncontrarMiJugador() {
  const int me = Net(engine()).LocalActorNumber();
  for (SceneObject* o : engine().FindObjectsWithTag("Player"))
    if (const NetworkView* v = o->GetComponent<NetworkView>(); v && v->owner() == me) {
      jugador = o;
      return;
    }
}

bool QuitarInvencible::OwnedHere() const {
  const NetworkView* v = jugador ? jugador->GetComponent<NetworkView>() : nullptr;
  return v && v->IsMine();
}

void QuitarInvencible::LateUpdate() {
  if (!caida_) return;
  if (!jugador) return EncontrarMiJugador();
  if (!OwnedHere()) return;  // only the owning peer watches its character
  const float y = jugador->transform().position().y;
  // Both bounds are exclusive. primeraVezAvion lets this happen once, so the chain of checks is
  // started a single time.
  if (y > kBandLow && y < kBandHigh && primeraVezAvion) {
    posicionJugador = true;
    primeraVezAvion = false;
    posActualY = y;
  }
  if (posicionJugador) {
    Invoke("ContadorEstado", kFirstCheckSeconds);
    posicionJugador = false;
  }
}

void QuitarInvencible::ContadorEstado() {
  if (!jugador) return;  // the character is gone with its scene or its player
  const float y = jugador->transform().position().y;
  // The comparison is exact: after 65 in the band, samples of 40, 12 and 12 send the call at the
  // third.
  if (y != posActualY) {
    posActualY = y;
  } else if (OwnedHere()) {
    if (NetworkView* v = jugador->GetComponent<NetworkView>())
      Net(engine()).Rpc(*v, "QuitarInvencibilidadRPC", RpcTarget::All);
  }
  // While caida_ is still set, checking goes on even after a call was sent.
  if (caida_) Invoke("ContadorEstado", kCheckSeconds);
}

void QuitarInvencible::QuitarInvencibilidadRPC() {
  if (!OwnedHere()) return;
  if (Health* h = jugador->GetComponent<Health>()) {
    h->applyFallDamage = true;
    h->invincible = false;
  } else {
    LogError("QuitarInvencible on '", gameObject().name(), "': '", jugador->name(), "' has no Health to unprotect");
  }
  SetEnabled(false);
  caida_ = false;
}

}  // namespace pr
