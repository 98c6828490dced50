#pragma once
// A leaf task that does the work (move, wait, react to triggers). Derive from it and
// override OnStart / OnUpdate (and OnEnd, OnTriggerEnter / OnTriggerExit as needed); put it on
// the object that carries the BehaviorTree so it receives that object's trigger events.
//
//   class Patrol : public ActionTask {
//    public:
//     static constexpr std::string_view kTypeName = "Patrol";
//     static void Reflect(TypeBuilder<Patrol>& t) {
//       t.Inherit<ActionTask>().Field("speed", &Patrol::speed).Field("route", &Patrol::route);
//     }
//     SharedFloat speed{10.0f};
//     SharedTransformList route;
//     void OnStart() override;
//     TaskStatus OnUpdate() override;
//   };
#include <string_view>

#include "platform/bt/SharedVariables.h"
#include "platform/bt/Task.h"

namespace pr {

class ActionTask : public Task {
 public:
  static constexpr std::string_view kTypeName = "ActionTask";
};

}  // namespace pr
