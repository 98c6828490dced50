#include "hazards/MovimientoObstaculos.h"

#include "platform/physics/Collider.h"

namespace pr {

void MovimientoObstaculos::OnTriggerEnter(Collider& other) {
  // The local destroy: every peer removes its own copy as it reaches the zone.
  if (other.gameObject().CompareTag("Obstaculo")) engine().Destroy(other.gameObject());
}

}  // namespace pr
