/*
 * Checks that a content check of a bots course names the object, component and field of a setup
 * fault. A small set of options is turned into the JSON text of a scene, which is added to a
 * content library under a name and checked by that name. The options start from a sound course and
 * each faulty case changes one of them, so the expected message can be traced to a single change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/content/ContentLibrary.h"
#include "support/ContentFaults.h"
#include "platform/core/TypeRegistry.h"
#include "bots/BotCourse.h"

namespace pr {
namespace {

const TypeRegistry& Types() { return test::BotCourseTypes(); }

// The defaults must stay free of faults: the first case uses them unchanged, and the others rely
// on them for every field they don't set.
struct CourseText {
  // 21 is the smallest route the check accepts; 20 is already reported.
  int waypoints = 21;
  bool clock = true;
  // Written as the checkpoint object's id. With two respawn points, 1 has an entry and 4 has none.
  int checkpoint = 1;  // the course's one checkpoint; the bot has respawn points 0 and 1
  int idBot = 2;
  // Counts references, not objects: the roster repeats the same bot this many times.
  int rosterBots = 6;
};

// A course file with one bot whose route is the tree's variable "RutaA".
std::string Course(const CourseText& c) {
  std::string wps, route, looks, lookRefs, roster;
  for (int i = 0; i < c.waypoints; ++i) {
    // Every waypoint ends in a comma because the floor object always follows. Waypoint 20 lies at
    // z = 60, within the floor's span of -10 to 70.
    wps += R"({ "id": "wp)" + std::to_string(i) + R"(", "position": [0, 0, )" + std::to_string(3 * i) + "] },";
    // The separator goes before each entry except the first, so the array has no trailing comma.
    route += std::string(i ? ", " : "") + R"({"ref": "wp)" + std::to_string(i) + R"("})";
  }
  for (int k = 0; k < 10; ++k) {
    looks += std::string(k ? ", " : "") + R"({ "id": "look)" + std::to_string(k) + R"(", "active": false })";
    lookRefs += std::string(k ? ", " : "") + R"({"ref": "look)" + std::to_string(k) + R"("})";
  }
  for (int i = 0; i < c.rosterBots; ++i) roster += std::string(i ? ", " : "") + R"({"ref": "bot"})";
  // Without the clock option only the scTime key goes, along with its leading comma. The clock
  // object stays in the course, so the fault is the unset reference alone.
  return R"({ "objects": [ )" + wps + R"(
    { "id": "floor", "position": [0, -0.5, 30], "components": [ { "type": "BoxCollider", "size": [10, 1, 80] } ] },
    { "id": "clock", "components": [ { "type": "TimePlayOfline", "segundos": 3, "timeActual": {"ref": "clockText"},
                                       "obstaculoInicial": {"ref": "gate"}, "Objetivo": {"ref": "gate"} } ],
      "children": [ { "id": "clockText", "components": [ { "type": "Text" } ] }, { "id": "gate" } ] },
    { "id": ")" + std::to_string(c.checkpoint) + R"(", "tag": "CheckPoint", "position": [0, 1, 20],
      "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [10, 3, 1] } ] },
    { "id": "rp0" }, { "id": "rp1", "position": [0, 0, 20] },
    { "id": "roster", "components": [ { "type": "ManagerBots", "bots": [)" + roster + R"(] } ] },
    { "id": "bot", "name": "Bot", "components": [
        { "type": "Locomotion" }, { "type": "NavAgent" },
        { "type": "SkinsIA", "IdBot": )" + std::to_string(c.idBot) + R"(, "skinsIa": [)" + lookRefs + R"(],
          "nombreIA": {"ref": "nombre"} },
        { "type": "SpawnBot", "Ia": {"ref": "bot"}, "pointSpawns": [{"ref": "rp0"}, {"ref": "rp1"}] },
        { "type": "IARun", "RutaA": {"var": "RutaA"}, "tiempoRagdoll": {"var": "tiempoRagdoll"},
          "agent": {"ref": "bot"}, "scSpawnBot": {"ref": "bot"}, "scskin": {"ref": "bot"})" +
         (c.clock ? R"(, "scTime": {"ref": "clock"})" : "") + R"( },
        { "type": "BehaviorTree", "variables": { "tiempoRagdoll": 2, "RutaA": [)" + route + R"(] } } ],
      "children": [ )" + looks + R"(, { "id": "nombre", "components": [ { "type": "TextMesh" } ] } ] } ] })";
}

TEST(BotContentCheck, SetupFaultsAreReportedByObjectComponentAndField) {
  const struct {
    CourseText course;
    std::string fault;  // empty: the course is sound
  } cases[] = {
      {{}, ""},
      {{.waypoints = 20}, "object 'bot': IARun.RutaA: needs at least 21 waypoints, has 20"},
      {{.clock = false}, "object 'bot': IARun.scTime: is not set"},
      {{.checkpoint = 4}, "object 'bot': SpawnBot.pointSpawns: has no entry for checkpoint 4"},
      {{.idBot = 6}, "object 'bot': SkinsIA.IdBot: must be 0 to 5, got 6"},
      {{.rosterBots = 5}, "object 'roster': ManagerBots.bots: needs at least 6 bots, has 5"},
  };
  const std::string dir = (std::filesystem::temp_directory_path() / "pr-bots-no-content").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.empty() ? "sound course" : c.fault);
    // A new library for each case, so the name "Course" can be reused with different text.
    ContentLibrary lib(dir, Types());
    lib.AddSceneText("Course", Course(c.course));
    const auto faults = lib.CheckScene("Course");
    test::ExpectFaultOrNone(faults, c.fault);
  }
}

}  // namespace
}  // namespace pr
