#pragma once
// The behaviour-tree task that runs a bot along its route: it holds the bot for the lobby
// seconds, then sends the agent from waypoint to waypoint with random first, next and last
// targets; it pauses the bot after a hammer hit, brings it back at its last checkpoint's
// respawn point when it falls, and stops it a moment after the goal. It never ends.
#include <cstdint>
#include <string_view>

#include "bots/SkinsIA.h"
#include "bots/SpawnBot.h"
#include "platform/bt/ActionTask.h"
#include "platform/bt/BehaviorTree.h"
#include "platform/bt/SharedVariables.h"
#include "platform/core/Component.h"
#include "platform/nav/NavAgent.h"
#include "race/TimePlayOfline.h"

namespace pr {

class IARun : public ActionTask {
 public:
  static constexpr std::string_view kTypeName = "IARun";
  static void Reflect(TypeBuilder<IARun>& t) {
    t.Inherit<ActionTask>()
        .Field("speed", &IARun::speed)
        .Field("angularSpeed", &IARun::angularSpeed)
        .Field("arriveDistance", &IARun::arriveDistance)
        .Field("RutaA", &IARun::RutaA)
        .Field("tiempoRagdoll", &IARun::tiempoRagdoll)
        .Field("agent", &IARun::agent)
        .Field("scTime", &IARun::scTime)
        .Field("scSpawnBot", &IARun::scSpawnBot)
        .Field("scskin", &IARun::scskin)
        .Method("NextRut", &IARun::NextRut)
        .Method("SetDestination", &IARun::SetDestination)
        .Method("RespawnBot", &IARun::RespawnBot)
        .Method("StopIA", &IARun::StopIA)
        .Method("Ragdoll", &IARun::Ragdoll)
        .Method("getNumeroRespawn", &IARun::getNumeroRespawn);
  }
  static void Validate(const IARun& c, Validation& v);

  static constexpr int kMinWaypoints = 21;  // the last-target draw uses entries 18 to 20

  // Inputs from the tree or scene.
  SharedFloat speed{10.0f};
  SharedFloat angularSpeed{120.0f};
  SharedFloat arriveDistance{0.2f};
  SharedTransformList RutaA;
  SharedFloat tiempoRagdoll;
  Ref<NavAgent> agent;
  Ref<TimePlayOfline> scTime;
  Ref<SpawnBot> scSpawnBot;
  Ref<SkinsIA> scskin;

  // Task state.
  std::int32_t addRandom = 0;
  std::int32_t indexRuta = 0;
  std::int32_t numRespawn = 0;
  bool Iniciarupdate = false;
  bool Stop = false;

  void OnStart() override;
  TaskStatus OnUpdate() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

  void NextRut();
  bool SetDestination(Vec3 destination);
  void RespawnBot();
  void StopIA();
  void Ragdoll();
  int getNumeroRespawn() { return numRespawn; }

  // True while a broken setup holds the bot still (logged once at task start).
  bool held() const { return held_; }

  // Where the bot stands in its route: what a device that takes over a bot driven by
  // another one (an online room's new master) needs to go on from there.
  struct RouteState {
    std::int32_t addRandom = 0;
    std::int32_t indexRuta = 0;
    std::int32_t numRespawn = 0;
    bool started = false;  // the start wait is over
    bool stop = false;
    bool atGoal = false;  // it has crossed the goal (so a stop is for good)
    Vec3 destination{0.0f};
  };
  RouteState SaveState() const;
  // The next task start goes on from `state` instead of starting the route afresh.
  void ResumeFrom(const RouteState& state);

 private:
  bool HasArrived() const;
  Routine GoIa();
  Routine Restablecer();
  Routine Llegarmeta();
  int RouteLength() const;
  bool Head(int waypoint);  // SetDestination to a waypoint; false (logged) when it has none
  int BotId() const;

  bool Resume();
  void HoldIfBroken();  // logs a broken setup and holds the bot
  // A bot of an online room: no offline clock; it is entered into the race as it starts.
  bool Networked() const;

  bool held_ = false;
  bool atGoal_ = false;
  bool resume_ = false;
  RouteState resumeState_;
};

}  // namespace pr
