#pragma once
// A small straight course for bot tests, built in code from the real parts: a floor the
// navmesh is built from, a route of waypoints, the offline clock, the match record and
// bots made as the course rigs are (locomotion, agent, tree running IARun, skins, respawn
// points, a hitbox two levels below the root).
#include <string>
#include <vector>

#include "bots/IARun.h"
#include "bots/SkinsIA.h"
#include "bots/SpawnBot.h"
#include "match/SeleccionDeScena.h"
#include "platform/bt/BehaviorTree.h"
#include "platform/character/Locomotion.h"
#include "platform/nav/NavAgent.h"
#include "platform/physics/Collider.h"
#include "race/TimePlayOfline.h"
#include "support/TestSupport.h"

namespace pr {
class TypeRegistry;
}

namespace pr::test {

// The types a bots course file may name (ui, physics, character, nav, bt, match, race, bots).
const TypeRegistry& BotCourseTypes();

struct TestBot {
  SceneObject* root = nullptr;
  Locomotion* loc = nullptr;
  NavAgent* agent = nullptr;
  BehaviorTree* tree = nullptr;
  IARun* run = nullptr;
  SkinsIA* skin = nullptr;
  SpawnBot* spawn = nullptr;
  CapsuleCollider* hitbox = nullptr;  // two levels below the root, touches the triggers

  // The route entry the agent heads for, or -1 when it heads elsewhere.
  int TargetWaypoint() const;
};

struct CourseLayout {
  int waypoints = 21;
  float spacing = 3.0f;      // metres between waypoints along +z
  int lobbySeconds = 2;      // the clock's segundos, which the bots wait out
  float tiempoRagdoll = 2.0f;
  int respawnPoints = 4;     // entries 0..n-1, along the route
};

class BotCourse {
 public:
  explicit BotCourse(Engine& e, CourseLayout layout = {});

  Engine& e;
  CourseLayout layout;
  TimePlayOfline* clock = nullptr;
  SeleccionDeScena* record = nullptr;
  std::vector<Ref<Transform>> route;
  std::vector<Ref<Transform>> respawns;

  // A bot with identity `id` standing at `start` (default: a little before waypoint 0).
  TestBot AddBot(int id, Vec3 start);
  TestBot AddBot(int id) { return AddBot(id, Vec3(static_cast<float>(id - 3) * 1.2f, 0.0f, 0.0f)); }
  // A trigger box with a tag, named `name`.
  BoxCollider& AddTrigger(const std::string& name, const std::string& tag, Vec3 center, Vec3 size);

  Vec3 Waypoint(int i) const { return route[static_cast<std::size_t>(i)]->position(); }
  // Where the route ends along z.
  float length() const { return 3.0f + static_cast<float>(layout.waypoints - 1) * layout.spacing; }
};

// Delivers a trigger contact to a bot as the physics world does.
void Enter(BoxCollider& trigger, const TestBot& bot);
void Exit(BoxCollider& trigger, const TestBot& bot);

}  // namespace pr::test
