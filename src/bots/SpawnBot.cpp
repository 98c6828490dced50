/*
 * RespawnIA resolves the bot, its Locomotion and the point for indexIa before it changes anything,
 * so a failed lookup never leaves the bot half moved. Success clears both stop and the agent's
 * isStopped; failure sets both.
 */
#include "bots/SpawnBot.h"

#include <string>

#include "platform/character/Locomotion.h"
#include "platform/nav/NavAgent.h"
#include "survival/Checkpoint.h"

namespace pr {

void SpawnBot::Validate(const SpawnBot& c, Validation& v) {
  if (!c.Ia) {
    v.Fail("Ia", "is not set");
  } else {
    if (!c.Ia->GetComponent<Locomotion>()) v.Fail("Ia", "'" + c.Ia->name() + "' has no Locomotion");
    if (!c.Ia->GetComponent<NavAgent>()) v.Fail("Ia", "'" + c.Ia->name() + "' has no NavAgent");
  }
  ValidateRespawnPoints(c.engine(), c.pointSpawns, "pointSpawns", v);
}

void SpawnBot::RespawnIA() {
  NavAgent* agent = Ia ? Ia->GetComponent<NavAgent>() : nullptr;
  Locomotion* loc = Ia ? Ia->GetComponent<Locomotion>() : nullptr;
  std::string why;
  Transform* point = RespawnPoint(pointSpawns, indexIa, why);
  // The most basic cause is tested first, so one reason is logged even when several things are
  // missing.
  if (!Ia)
    why = "no bot set in Ia; nothing respawned";
  else if (!loc)
    why = "'" + Ia->name() + "' has no Locomotion; bot held";
  else if (!point)
    why = "pointSpawns " + why + "; '" + Ia->name() + "' held";
  if (!Ia || !loc || !point) {
    // Hold the bot rather than send it on from wherever it fell.
    stop = true;
    if (agent) agent->isStopped = true;
    LogError("SpawnBot on '", gameObject().name(), "': ", why);
    return;
  }
  // Moving before activating means that an inactive bot comes back already at its point.
  loc->SetPosition(point->position());
  Ia->SetActive(true);
  stop = false;
  // A missing agent is logged but does not undo the respawn.
  if (agent)
    agent->isStopped = false;
  else
    LogError("SpawnBot on '", gameObject().name(), "': '", Ia->name(), "' has no NavAgent");
}

}  // namespace pr
