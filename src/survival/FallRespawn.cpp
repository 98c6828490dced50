/*
 * Compares a character's height with a limit and moves it to the respawn point that its Respawn
 * counter selects. PutBack gathers everything the move needs first, so a fault is found before the
 * character is touched.
 */
#include "survival/FallRespawn.h"

#include "platform/character/Locomotion.h"
#include "platform/core/Component.h"
#include "survival/Checkpoint.h"
#include "survival/Respawn.h"

namespace pr {

bool HasFallen(const SceneObject& character, const Transform& fallLimit) {
  return character.transform().position().y < fallLimit.position().y;
}

void PutBack(Component& driver, SceneObject& character, const std::vector<Ref<Transform>>& respawns,
             const Quat* rotation, std::string& lastFault) {
  std::string fault;
  const Respawn* counter = character.GetComponent<Respawn>();
  Locomotion* locomotion = character.GetComponent<Locomotion>();
  Transform* point = nullptr;
  if (!counter) {
    fault = "has no Respawn";
  } else if (!locomotion) {
    fault = "has no Locomotion";
  } else if (!(point = RespawnPoint(respawns, counter->getNumeroRespawn(), fault))) {
    fault = "fell, but respawns " + fault;
  }
  if (!fault.empty()) {
    // Only the latest fault is remembered, so two faults that alternate are logged each time.
    if (fault != lastFault)
      driver.LogError(driver.type().name, " on '", driver.gameObject().name(), "': character '", character.name(),
                      "' ", fault, "; fall ignored");
    lastFault = fault;
    return;
  }
  // Forgotten once the lookup succeeds, so the same fault is logged again if it comes back.
  lastFault.clear();
  if (rotation)
    locomotion->SetPositionAndRotation(point->position(), *rotation);
  else
    locomotion->SetPosition(point->position());
}

}  // namespace pr
