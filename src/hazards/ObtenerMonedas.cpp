/*
 * Turns a touch by this device's own character into one coin. The collider leads two levels up to
 * the PuntosMonedas, whose total is raised, displayed and saved before the manager is told and the
 * coin is hidden. Each check returns before anything has changed, so a rejected touch leaves both
 * total and coin as they were.
 */
#include "hazards/ObtenerMonedas.h"

#include <string>

#include "hazards/ManagerMonedas.h"
#include "match/PuntosMonedas.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"

namespace pr {

void ObtenerMonedas::Reflect(TypeBuilder<ObtenerMonedas>& t) {
  t.Field("posicion", &ObtenerMonedas::posicion)
      .Field("manager", &ObtenerMonedas::manager)
      .Field("canMonedas", &ObtenerMonedas::canMonedas);
}

void ObtenerMonedas::Validate(const ObtenerMonedas& c, Validation& v) {
  if (!c.manager) v.Fail("manager", "is not set");
}

void ObtenerMonedas::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;  // bots never collect coins
  const Transform* parent = other.transform().parent();
  // A missing ancestor makes root null, which passes the ownership check and ends at the LogError
  // below.
  const Transform* root = parent ? parent->parent() : nullptr;
  // Only this device's own character collects here: another player's copy cannot see
  // this device's coins, and its total is not this device's profile.
  if (const NetworkView* view = root ? root->gameObject().GetComponent<NetworkView>() : nullptr; view && !view->IsMine())
    return;
  PuntosMonedas* total = root ? root->gameObject().GetComponent<PuntosMonedas>() : nullptr;
  if (!total)
    return LogError("ObtenerMonedas on '", gameObject().name(), "': collider '", other.gameObject().name(),
                    "' has no PuntosMonedas two levels up; coin left in place");
  total->monedas += 1;
  if (canMonedas) canMonedas->text = std::to_string(total->monedas);
  total->SaveCoins();
  if (manager)
    manager->desactivarMonedas(&transform(), posicion);
  else
    LogError("ObtenerMonedas on '", gameObject().name(), "': manager is not set; the slot is not refilled");
  // Runs with or without a manager, so a collected coin disappears even when its slot cannot be
  // refilled.
  gameObject().SetActive(false);
}

}  // namespace pr
