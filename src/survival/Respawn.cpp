#include "survival/Respawn.h"

#include "platform/physics/Collider.h"
#include "race/ManagerWinnerOffline.h"
#include "survival/Checkpoint.h"

namespace pr {

void Respawn::OnTriggerEnter(Collider& other) {
  const SceneObject& zone = other.gameObject();
  if (zone.CompareTag(kCheckpointTag)) {
    if (const auto n = CheckpointNumber(zone.name())) {
      if (*n > numeroRespawn) numeroRespawn = *n;
    } else {
      LogError("Respawn on '", gameObject().name(), "': checkpoint '", zone.name(),
               "' is not named by a decimal integer; contact ignored");
    }
  }
  if (zone.CompareTag(kFinishTag)) ReportFinish();
}

void Respawn::ReportFinish() {
  if (online) {
    // The online result manager is not part of this build yet: the online finish is only
    // traced, and never goes to the offline manager.
    if (!engine().FindObject("ManagerObjetos"))
      return LogError("Respawn on '", gameObject().name(), "': no object named 'ManagerObjetos'; finish not reported");
    return LogError("Respawn on '", gameObject().name(), "': no online result manager on 'ManagerObjetos'; finish not reported");
  }
  SceneObject* holder = engine().FindObject("ManagerObjects");
  if (ManagerWinnerOffline* m = holder ? holder->GetComponent<ManagerWinnerOffline>() : nullptr)
    return m->countLlegadaPublic(gameObject());
  LogError("Respawn on '", gameObject().name(), "': no ManagerWinnerOffline on an object named 'ManagerObjects'; finish not reported");
}

}  // namespace pr
