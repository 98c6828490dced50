#include "hazards/MovimientoObstaculos.h"

#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"

namespace pr {

void MovimientoObstaculos::OnTriggerEnter(Collider& other) {
  SceneObject& o = other.gameObject();
  if (!o.CompareTag("Obstaculo")) return;
  // Every peer removes its own copy as it reaches the zone; the owner's removal also takes
  // the obstacle out of the room, so a peer that joins later gets only the live ones.
  const NetworkView* view = o.GetComponent<NetworkView>();
  if (view && view->IsMine() && Net(engine()).InRoom())
    Net(engine()).Destroy(o);
  else
    engine().Destroy(o);
}

}  // namespace pr
