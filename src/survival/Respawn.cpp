/*
 * Turns trigger contacts into course progress: a checkpoint may raise numeroRespawn, and the
 * finish goes to one of two result managers, chosen by the online flag. ValidateFinishManagers
 * applies the same choice to a whole scene, so a missing manager shows up as a setup fault and not
 * only as a logged error at the finish. Both places look for the same object names, which must be
 * changed together.
 */
#include "survival/Respawn.h"

#include <vector>

#include "platform/physics/Collider.h"
#include "race/ManagerWinner.h"
#include "race/ManagerWinnerOffline.h"
#include "survival/Checkpoint.h"

namespace pr {

void Respawn::OnTriggerEnter(Collider& other) {
  const SceneObject& zone = other.gameObject();
  if (zone.CompareTag(kCheckpointTag)) {
    if (const auto n = CheckpointNumber(zone.name())) {
      // Crossing 1, 3 and then 2 leaves 3, so running back over an earlier checkpoint does not
      // lose progress.
      if (*n > numeroRespawn) numeroRespawn = *n;
    } else {
      LogError("Respawn on '", gameObject().name(), "': checkpoint '", zone.name(),
               "' is not named by a decimal integer; contact ignored");
    }
  }
  if (zone.CompareTag(kFinishTag)) ReportFinish();
}

void ValidateFinishManagers(const Engine& engine, Validation& v) {
  std::vector<const Respawn*> characters;
  const SceneObject* offline = nullptr;
  const SceneObject* online = nullptr;
  // Characters are collected first and judged after the walk, since a manager may be visited later
  // than the characters that need it.
  engine.ForEachObject([&](SceneObject& o) {
    if (const Respawn* r = o.GetComponent<Respawn>()) characters.push_back(r);
    if (!offline && o.name() == "ManagerObjects" && o.GetComponent<ManagerWinnerOffline>()) offline = &o;
    if (!online && o.name() == "ManagerObjetos" && o.GetComponent<ManagerWinner>()) online = &o;
  });
  for (const Respawn* r : characters) {
    if (r->online ? online != nullptr : offline != nullptr) continue;
    v.Fail("", "character '" + r->gameObject().name() + "' reports its finish to " +
                   (r->online ? "a ManagerWinner on an object named 'ManagerObjetos'" : "a ManagerWinnerOffline on an object named 'ManagerObjects'") +
                   ", and the scene has none");
  }
}

void Respawn::ReportFinish() {
  if (online) {
    // A missing holder and a holder without the component both end at the error below.
    SceneObject* holder = engine().FindObject("ManagerObjetos");
    if (ManagerWinner* m = holder ? holder->GetComponent<ManagerWinner>() : nullptr)
      return m->countLlegadaPublic(gameObject());
    return LogError("Respawn on '", gameObject().name(), "': no ManagerWinner on an object named 'ManagerObjetos'; finish not reported");
  }
  SceneObject* holder = engine().FindObject("ManagerObjects");
  if (ManagerWinnerOffline* m = holder ? holder->GetComponent<ManagerWinnerOffline>() : nullptr)
    return m->countLlegadaPublic(gameObject());
  LogError("Respawn on '", gameObject().name(), "': no ManagerWinnerOffline on an object named 'ManagerObjects'; finish not reported");
}

}  // namespace pr
