/*
 * Compares network view owners with the local actor number to pick a character, and sends
 * placement through Locomotion when there is one, so that component takes the new position instead
 * of the bare transform.
 */
#include "dropplane/OwnCharacter.h"

#include "platform/character/Locomotion.h"
#include "platform/core/Component.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"

namespace pr {

SceneObject* FindOwnCharacter(Engine& engine) {
  const int me = Net(engine).LocalActorNumber();
  for (SceneObject* o : engine.FindObjectsWithTag("Player"))
    if (const NetworkView* view = o->GetComponent<NetworkView>(); view && view->owner() == me) return o;
  return nullptr;
}

void PlaceCharacter(SceneObject& character, const Vec3& position) {
  if (Locomotion* l = character.GetComponent<Locomotion>())
    l->SetPosition(position);
  else
    character.transform().SetPosition(position);
}

}  // namespace pr
