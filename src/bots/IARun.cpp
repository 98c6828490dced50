/*
 * Drives one bot from waypoint to waypoint as a task that reports Running on every tick. OnStart
 * checks the setup, draws a first target and starts a wait; once that sets Iniciarupdate, OnUpdate
 * polls for arrival and NextRut picks the next target. Triggers and timed routines mostly don't
 * command the agent directly: they change Stop, which OnUpdate copies to the agent each tick.
 * SaveState and ResumeFrom carry the cursor and flags to another device, where the next OnStart
 * picks them up.
 */
#include "bots/IARun.h"

#include <limits>
#include <string>

#include "bots/NetworkBot.h"
#include "bots/SkinsIA.h"
#include "bots/SpawnBot.h"
#include "platform/bt/BehaviorTree.h"
#include "platform/nav/NavAgent.h"
#include "platform/physics/Collider.h"
#include "race/TimePlayOfline.h"
#include "survival/Checkpoint.h"

namespace pr {

namespace {
// Writes `why` only when it returns false, so callers can take an untouched string as "no fault".
// A route of 20 gives "needs at least 21 waypoints, has 20".
bool RouteSet(const std::vector<Ref<Transform>>& route, std::string& why) {
  if (route.size() < static_cast<std::size_t>(IARun::kMinWaypoints)) {
    why = "needs at least " + std::to_string(IARun::kMinWaypoints) + " waypoints, has " +
          std::to_string(route.size());
    return false;
  }
  for (std::size_t i = 0; i < route.size(); ++i)
    if (!route[i]) {
      why = "waypoint " + std::to_string(i) + " is not set";
      return false;
    }
  return true;
}

// The route as the tree will hand it to the task: a named field is not bound before the
// tree starts, so look the variable up in the tree on the task's object.
const std::vector<Ref<Transform>>* RouteToCheck(const IARun& c) {
  // A route typed into the field, or already bound, can be read straight from the field.
  if (!c.RutaA.IsNamed() || c.RutaA.IsBound()) return &c.RutaA.Get();
  const BehaviorTree* tree = c.gameObject().GetComponent<BehaviorTree>();
  const BtVariable* var = tree ? tree->FindVariable(c.RutaA.name()) : nullptr;
  if (!var || var->kind != BtVariable::Kind::TransformList) return nullptr;  // the tree reports it
  return &var->transforms;
}
}  // namespace

void IARun::Validate(const IARun& c, Validation& v) {
  std::string why;
  // A null route means the variable could not be resolved in the tree, so the length and entry
  // checks are skipped.
  if (const auto* route = RouteToCheck(c); route && !RouteSet(*route, why)) v.Fail("RutaA", why);
  if (!c.agent) v.Fail("agent", "is not set");
  if (!c.scTime && !c.Networked()) v.Fail("scTime", "is not set");
  if (!c.scSpawnBot) v.Fail("scSpawnBot", "is not set");
  if (!c.scskin) v.Fail("scskin", "is not set");
}

int IARun::RouteLength() const { return static_cast<int>(RutaA.Get().size()); }

int IARun::BotId() const { return scskin ? scskin->IdBot : -1; }

// Repeats the checks of Validate at task start, when RutaA can be read directly. The first fault
// found is the one logged, and a non-empty `why` is what sets held_.
void IARun::HoldIfBroken() {
  std::string why;
  if (!agent) why = "no agent";
  else if (!scTime && !Networked()) why = "no race clock (scTime)";
  else if (!scSpawnBot) why = "no respawn points (scSpawnBot)";
  else if (!scskin) why = "no skin component (scskin)";
  else if (!RouteSet(RutaA.Get(), why)) why = "route RutaA " + why;
  held_ = !why.empty();
  if (held_) LogError("IARun on '", gameObject().name(), "': ", why, "; the bot is held still");
}

bool IARun::Networked() const { return gameObject().GetComponent<NetworkBot>() != nullptr; }

IARun::RouteState IARun::SaveState() const {
  RouteState st;
  st.addRandom = addRandom;
  st.indexRuta = indexRuta;
  st.numRespawn = numRespawn;
  st.started = Iniciarupdate;
  st.stop = Stop;
  st.atGoal = atGoal_;
  // Without an agent the destination stays at the zero vector of RouteState.
  if (agent) st.destination = agent->destination();
  return st;
}

void IARun::ResumeFrom(const RouteState& state) {
  resume_ = true;
  resumeState_ = state;
}

// A bot taken over mid-race heads on for the destination it had, with its cursor, its
// checkpoint and its stop as they were; one still waiting for the start waits again.
bool IARun::Resume() {
  if (!resume_) return false;
  // Cleared at once, so a saved state serves a single task start and a later one begins the route
  // afresh.
  resume_ = false;
  addRandom = resumeState_.addRandom;
  indexRuta = resumeState_.indexRuta;
  numRespawn = resumeState_.numRespawn;
  Stop = resumeState_.stop;
  Iniciarupdate = resumeState_.started;
  atGoal_ = resumeState_.atGoal;
  HoldIfBroken();
  if (agent) {
    agent->speed = speed.Get();
    agent->angularSpeed = angularSpeed.Get();
    agent->isStopped = true;
  }
  if (held_) return true;
  // How much of the wait had passed is not part of the state, so the full wait runs again.
  if (!Iniciarupdate) {
    StartRoutine(GoIa());
    return true;
  }
  // This also releases the agent; a restored Stop takes hold again at the next OnUpdate.
  SetDestination(resumeState_.destination);
  // The routine that would have ended the stop or the run-on ran on the other device.
  if (Stop && !atGoal_) StartRoutine(Restablecer());
  if (!Stop && atGoal_) StartRoutine(Llegarmeta());
  return true;
}

void IARun::OnStart() {
  if (Resume()) return;
  // The upper bound is exclusive: the draw is 0, 1 or 2, and with indexRuta at 0 it is itself the
  // first waypoint.
  addRandom = engine().random().Range(0, 3);
  indexRuta = 0;
  Log(addRandom, "////////");

  HoldIfBroken();

  if (agent) {
    agent->speed = speed.Get();
    agent->angularSpeed = angularSpeed.Get();
    agent->isStopped = true;
  }
  if (!held_) StartRoutine(GoIa());
  Iniciarupdate = false;
  Log(engine().random().Range(19, 21), "Prueba////////");
}

Routine IARun::GoIa() {
  // An online bot may have no scTime and then waits zero seconds.
  co_await Seconds(scTime ? static_cast<float>(scTime->segundosIa) : 0.0f);
  Head(addRandom + indexRuta);
  Iniciarupdate = true;
}

TaskStatus IARun::OnUpdate() {
  if (!agent) return TaskStatus::Running;
  if (held_ || !Iniciarupdate) {
    agent->isStopped = true;
    return TaskStatus::Running;
  }
  // Rewritten on every tick, so Stop is the lasting state and a direct write to isStopped holds
  // only until the next running update.
  agent->isStopped = Stop;
  if (HasArrived()) NextRut();
  return TaskStatus::Running;
}

bool IARun::HasArrived() const {
  // A path still being computed counts as infinitely far; otherwise an unsettled distance could
  // pass for an arrival and skip a waypoint.
  const float remaining = agent->pathPending() ? std::numeric_limits<float>::infinity() : agent->remainingDistance();
  return remaining <= arriveDistance.Get();
}

// Moves the cursor by a random stride: from 0 to waypoint 3, 4 or 5, then 2 to 4 further each
// time. For example, a draw of 1 leads from 0 to 4, and a following draw of 2 leads to 4 + 2 + 2 =
// 8. Once the cursor reaches the route length it stays there.
void IARun::NextRut() {
  if (held_) return;
  const int n = RouteLength();
  if (indexRuta < n) {
    addRandom = engine().random().Range(0, 3);
    indexRuta = indexRuta == 0 ? addRandom + 3 : indexRuta + addRandom + 2;
  }
  if (indexRuta < n) {
    Log(n);
    Log(indexRuta, "Ruta destino por llegar al punto ", BotId());
    Head(indexRuta);
  } else {
    // Past the end, each arrival draws again among entries 18 to 20; they exist because a route
    // shorter than kMinWaypoints holds the bot.
    Head(engine().random().Range(18, 21));
    Log(indexRuta, "Ruta destino por llegar al punto y subrepasar el numero 19 ", BotId());
  }
}

bool IARun::SetDestination(Vec3 destination) {
  if (!agent) return false;
  agent->isStopped = false;
  return agent->SetDestination(destination);
}

// The result tells only whether the waypoint exists; whether the agent accepted the destination is
// not passed on.
bool IARun::Head(int waypoint) {
  const auto& route = RutaA.Get();
  if (waypoint < 0 || static_cast<std::size_t>(waypoint) >= route.size() || !route[waypoint]) {
    LogError("IARun on '", gameObject().name(), "': route RutaA has no waypoint ", waypoint);
    return false;
  }
  SetDestination(route[waypoint]->position());
  return true;
}

void IARun::OnTriggerEnter(Collider& other) {
  const SceneObject& o = other.gameObject();
  if (o.CompareTag("MazoGolpe")) {
    Stop = true;
    StartRoutine(Restablecer());
  }
  if (o.CompareTag(kCheckpointTag)) {
    if (auto c = CheckpointNumber(o.name())) {
      // Only ever raised: a bot at checkpoint 4 that touches checkpoint 2 again still respawns at
      // 4.
      if (*c > numRespawn) numRespawn = *c;
    } else {
      LogError("IARun on '", gameObject().name(), "': checkpoint '", o.name(), "' is not named by a number");
    }
  }
  if (o.CompareTag(kFinishTag)) {
    atGoal_ = true;
    StartRoutine(Llegarmeta());
  }
  if (o.CompareTag("Suelo")) RespawnBot();
}

void IARun::OnTriggerExit(Collider& other) {
  if (other.gameObject().CompareTag("Suelo")) {
    Log("Salir del suelo subsuelico");
    RespawnBot();
  }
}

void IARun::RespawnBot() {
  if (!scSpawnBot || !agent) {
    LogError("IARun on '", gameObject().name(), "': cannot respawn without ", !agent ? "an agent" : "scSpawnBot");
    return;
  }
  const int n = RouteLength();
  // RespawnIA reads indexIa to choose the point, so it must be set before the call.
  scSpawnBot->indexIa = numRespawn;
  agent->isStopped = true;
  scSpawnBot->RespawnIA();
  // A successful respawn clears Stop, which also ends a pause from a hit; a failed one sets it and
  // keeps the bot still.
  Stop = scSpawnBot->stop;
  ++indexRuta;
  // The target is the sum of the last draw and the advanced cursor: with addRandom 1 and indexRuta
  // going from 4 to 5, it is waypoint 6. A sum beyond the route sets no new target.
  if (addRandom + indexRuta >= n) return;
  Log("Nueva Ruta", addRandom + indexRuta, " ", BotId(), " Id");
  Head(addRandom + indexRuta);
}

void IARun::StopIA() {
  if (agent) agent->isStopped = true;
  Log("parado");
}

void IARun::Ragdoll() {
  Stop = true;
  StartRoutine(Restablecer());
}

Routine IARun::Restablecer() {
  co_await Seconds(tiempoRagdoll.Get());
  Stop = false;
  if (agent) agent->isStopped = false;
}

Routine IARun::Llegarmeta() {
  // The bot runs on for 0.8 to 2.5 seconds after the goal before it stops.
  co_await Seconds(engine().random().Range(0.8f, 2.5f));
  Stop = true;
}

}  // namespace pr
