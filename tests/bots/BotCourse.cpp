/*
 * Builds the course out of engine objects and wires bots to it in code, as a course file would by
 * reference. The constructor lays the floor and makes the clock, the waypoints and the respawn
 * points, and AddBot then hands these to each bot. The objects live in the engine, and BotCourse
 * and TestBot only point at them, so neither may be used after it is gone. Enter and Exit bring a
 * bot into contact with a trigger without its having to walk there.
 */
#include "bots/BotsTypes.h"
#include "match/MatchTypes.h"
#include "platform/bt/BtTypes.h"
#include "platform/character/CharacterTypes.h"
#include "platform/core/TypeRegistry.h"
#include "platform/nav/NavTypes.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/ui/UiTypes.h"
#include "race/RaceTypes.h"
#include "BotCourse.h"

#include "platform/physics/TriggerDispatch.h"
#include "platform/ui/Widgets.h"

namespace pr::test {

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const TypeRegistry& BotCourseTypes() {
  static const TypeRegistry r = [] {
    TypeRegistry t;
    RegisterUiTypes(t);
    RegisterPhysicsTypes(t);
    RegisterCharacterTypes(t);
    RegisterNavTypes(t);
    RegisterBtTypes(t);
    RegisterMatchTypes(t);
    RegisterRaceTypes(t);
    RegisterBotsTypes(t);
    return t;
  }();
  return r;
}

// Heights are left out, as the agent's destination need not lie at the waypoint's own y. The limit
// is a squared distance: 1e-4 means within 1 cm. If two waypoints share a place, the first is
// returned.
int TestBot::TargetWaypoint() const {
  const auto& route = run->RutaA.Get();
  for (std::size_t i = 0; i < route.size(); ++i) {
    const Vec3 d = route[i]->position() - agent->destination();
    if (d.x * d.x + d.z * d.z < 1e-4f) return static_cast<int>(i);
  }
  return -1;
}

BotCourse::BotCourse(Engine& engine, CourseLayout l) : e(engine), layout(l) {
  Engine::BuildScope scope(e);
  // The floor: 16 m wide, top at y = 0, from z = -10 to 20 m past the last waypoint, room
  // for a bot that turns back at the end of its route.
  const float zEnd = length() + 20.0f;
  // With the default layout length() is 3 + 20 * 3 = 63, so zEnd is 83: a floor 93 long centred on
  // z = 36.5, from -10 to 83.
  SceneObject& floor = MakeObject(e, "Floor", Vec3(0, -0.5f, (zEnd - 10.0f) / 2.0f));
  floor.AddComponent<BoxCollider>().size = Vec3(16.0f, 1.0f, zEnd + 10.0f);

  SceneObject& clockObj = MakeObject(e, "Clock");
  clock = &clockObj.AddComponent<TimePlayOfline>();
  clock->segundos = layout.lobbySeconds;
  clock->timeActual = MakeObject(e, "ClockText").AddComponent<Text>();

  record = &MakeObject(e, "CambioScena").AddComponent<SeleccionDeScena>();
  // Six skins and six names, to match bot ids 0 to 5.
  record->numSkinIA = {0, 1, 2, 3, 4, 5};
  record->nombresGuardaPartida = {"Ana", "Beto", "Cira", "Dani", "Eloy", "Fina"};

  SceneObject& routeObj = MakeObject(e, "Route");
  for (int i = 0; i < layout.waypoints; ++i) {
    SceneObject& wp = MakeObject(e, "wp" + std::to_string(i), Vec3(0, 0, 3.0f + layout.spacing * static_cast<float>(i)),
                                 &routeObj.transform());
    route.emplace_back(wp.transform());
  }
  SceneObject& spawnObj = MakeObject(e, "Respawns");
  for (int i = 0; i < layout.respawnPoints; ++i) {
    // At z = 1, 11, 21 and so on, 2 m to the side of the route, so a respawned bot doesn't stand
    // on the line of waypoints.
    SceneObject& p = MakeObject(e, "rp" + std::to_string(i), Vec3(2.0f, 0.05f, 1.0f + 10.0f * static_cast<float>(i)),
                                &spawnObj.transform());
    respawns.emplace_back(p.transform());
  }
}

TestBot BotCourse::AddBot(int id, Vec3 start) {
  Engine::BuildScope scope(e);
  TestBot b;
  b.root = &MakeObject(e, "Bot" + std::to_string(id), start);
  b.loc = &b.root->AddComponent<Locomotion>();
  b.agent = &b.root->AddComponent<NavAgent>();
  b.agent->radius = 0.4f;
  b.skin = &b.root->AddComponent<SkinsIA>();
  b.skin->IdBot = id;
  for (int k = 0; k < SkinsIA::kLookCount; ++k) {
    SceneObject& look = MakeObject(e, "look" + std::to_string(k), start, &b.root->transform());
    look.SetActive(false);
    b.skin->skinsIa.emplace_back(look);
  }
  b.skin->nombreIA = MakeObject(e, "nombre", start, &b.root->transform()).AddComponent<TextMesh>();
  SceneObject& model = MakeObject(e, "Model", start, &b.root->transform());
  SceneObject& hit = MakeObject(e, "Hitbox", start, &model.transform());
  b.hitbox = &hit.AddComponent<CapsuleCollider>();
  b.hitbox->radius = 0.4f;
  b.hitbox->height = 1.8f;
  // Half the height of 1.8, so the capsule stands on the bot's origin instead of being sunk
  // halfway into the floor.
  b.hitbox->center = Vec3(0, 0.9f, 0);
  b.spawn = &b.root->AddComponent<SpawnBot>();
  b.spawn->Ia = *b.root;
  b.spawn->pointSpawns = respawns;
  b.tree = &b.root->AddComponent<BehaviorTree>();
  b.run = &b.root->AddComponent<IARun>();
  // Given as values; a course file can name variables of the behaviour tree here instead.
  b.run->RutaA = SharedTransformList(route);
  b.run->tiempoRagdoll = SharedFloat(layout.tiempoRagdoll);
  b.run->agent = *b.agent;
  b.run->scTime = *clock;
  b.run->scSpawnBot = *b.spawn;
  b.run->scskin = *b.skin;
  return b;
}

BoxCollider& BotCourse::AddTrigger(const std::string& name, const std::string& tag, Vec3 center, Vec3 size) {
  SceneObject& o = MakeObject(e, name, center, nullptr, tag);
  auto& box = o.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = size;
  return box;
}

// The contact comes from the hitbox and not the root, so whatever handles it has to find the bot
// from a collider two levels down.
void Enter(BoxCollider& trigger, const TestBot& bot) { SendTriggerEnter(trigger, *bot.hitbox); }
void Exit(BoxCollider& trigger, const TestBot& bot) { SendTriggerExit(trigger, *bot.hitbox); }

}  // namespace pr::test
