/*
 * Turns a touch on the collider into a removal request, passed through the MoverDispositivo on
 * cube to the activator behind it. On a rig that the activator does not own, the component
 * destroys itself at start.
 */
#include "dropplane/EliminarCubo.h"

#include "dropplane/ActivarDispositivoCaida.h"
#include "dropplane/AvionScript.h"
#include "dropplane/MoverDispositivo.h"
#include "platform/physics/Collider.h"

namespace pr {

namespace {
MoverDispositivo* MoverOf(const Ref<SceneObject>& cube) { return cube ? cube->GetComponent<MoverDispositivo>() : nullptr; }
}  // namespace

void EliminarCubo::Validate(const EliminarCubo& c, Validation& v) {
  if (!c.cube) v.Fail("cube", "is not set");
  else if (!c.cube->GetComponent<MoverDispositivo>()) v.Fail("cube", "has no MoverDispositivo");
}

void EliminarCubo::Start() {
  const MoverDispositivo* mover = MoverOf(cube);
  const ActivarDispositivoCaida* a = mover ? mover->activator() : nullptr;
  // A missing cube, mover or activator counts as not owned, so an incompletely wired object drops
  // this component too.
  if (!a || !a->OwnsRig()) engine().Destroy(*this);
}

void EliminarCubo::OnTriggerEnter(Collider& other) {
  const SceneObject& o = other.gameObject();
  if (o.CompareTag(kRedZoneTag) || o.CompareTag(AvionScript::kLaunchZoneTag)) return;
  if (MoverDispositivo* mover = MoverOf(cube)) mover->EliminarDispositivo();
}

}  // namespace pr
