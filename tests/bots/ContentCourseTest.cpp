/*
 * Writes a bot template and a course as JSON text and plays one offline match on them from loading
 * to the goal. The text goes into a ContentLibrary attached to the engine; a match record created
 * in the home scene then asks for the course, and the next tick loads it. From there the bots run
 * on their own until each IARun reports Stop. The final checks compare the bots with the record,
 * because looks and names are drawn there and only looked up by IdBot on the bot.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bots/IARun.h"
#include "bots/SkinsIA.h"
#include "match/SeleccionDeScena.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/TypeRegistry.h"
#include "bots/BotCourse.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

const TypeRegistry& Types() { return test::BotCourseTypes(); }

// Separators go before each entry except the first, so the result fits straight between JSON
// brackets: ("wp", 2) gives {"ref": "wp0"}, {"ref": "wp1"}, and a count of 0 gives an empty list.
std::string Refs(const std::string& prefix, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(i ? ", " : "") + R"({"ref": ")" + prefix + std::to_string(i) + R"("})";
  return out;
}

// The bot rig as courses place it: the hitbox two levels below the root.
std::string BotRig() {
  // Each look ends in a comma because the "nombre" child follows in the same array. The ids look0
  // to look9 must match the ten refs in skinsIa.
  std::string looks;
  for (int k = 0; k < 10; ++k)
    looks += R"({ "id": "look)" + std::to_string(k) + R"(", "active": false }, )";
  // RutaA and tiempoRagdoll are bound to tree variables here; their values come from the
  // BehaviorTree overrides that the course gives each bot.
  return R"({ "objects": [ { "id": "rig", "name": "Bot", "components": [
      { "type": "Locomotion" }, { "type": "NavAgent", "radius": 0.4 },
      { "type": "SkinsIA", "skinsIa": [)" + Refs("look", 10) + R"(], "nombreIA": {"ref": "nombre"} },
      { "type": "SpawnBot", "Ia": {"ref": "rig"} },
      { "type": "IARun", "RutaA": {"var": "RutaA"}, "tiempoRagdoll": {"var": "tiempoRagdoll"},
        "agent": {"ref": "rig"}, "scSpawnBot": {"ref": "rig"}, "scskin": {"ref": "rig"} },
      { "type": "BehaviorTree" } ],
    "children": [ )" + looks + R"({ "id": "nombre", "components": [ { "type": "TextMesh" } ] },
      { "id": "model", "children": [ { "id": "hitbox", "components": [
        { "type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] } ] } ] } ] } ] })";
}

// A short course: 21 waypoints 4 m apart, a checkpoint, the goal past waypoint 17, six bots.
std::string Course() {
  // Waypoint i lies at z = 3 + 4i, so wp17 is at 71, wp18 at 75 in the middle of the goal, and
  // wp20 at 83.
  std::string objects;
  for (int i = 0; i < 21; ++i)
    objects += R"({ "id": "wp)" + std::to_string(i) + R"(", "position": [0, 0, )" + std::to_string(3 + 4 * i) + "] }, ";
  // The bots start side by side, from x = -3 for bot 0 to x = 3 for bot 5, well inside the 16 m
  // wide floor.
  for (int id = 0; id < 6; ++id)
    objects += R"({ "id": "bot)" + std::to_string(id) + R"(", "name": "Bot)" + std::to_string(id) +
               R"(", "template": "BotRig", "position": [)" + std::to_string(-3.0 + 1.2 * id) + R"(, 0, 0],
      "overrides": { "rig": { "components": {
        "SkinsIA": { "IdBot": )" + std::to_string(id) + R"( },
        "SpawnBot": { "pointSpawns": [{"ref": "rp0"}, {"ref": "rp1"}] },
        "IARun": { "scTime": {"ref": "clock"} },
        "BehaviorTree": { "variables": { "tiempoRagdoll": 2, "RutaA": [)" + Refs("wp", 21) + R"(] } } } } } }, )";
  // The floor's top is at y = 0 and it runs from z = -10 to 100, beyond both the start and the
  // last waypoint. The checkpoint's id "1" is also its number, which selects rp1 at z = 31 for a
  // respawn.
  return R"({ "objects": [ )" + objects + R"(
    { "id": "floor", "position": [0, -0.5, 45], "components": [ { "type": "BoxCollider", "size": [16, 1, 110] } ] },
    { "id": "clock", "components": [ { "type": "TimePlayOfline", "segundos": 3, "timeActual": {"ref": "clockText"},
                                       "obstaculoInicial": {"ref": "gate"}, "Objetivo": {"ref": "gate"} } ],
      "children": [ { "id": "clockText", "components": [ { "type": "Text" } ] }, { "id": "gate" } ] },
    { "id": "1", "tag": "CheckPoint", "position": [0, 1, 30],
      "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [16, 4, 1] } ] },
    { "id": "meta", "tag": "winner", "position": [0, 1, 75],
      "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [16, 4, 2] } ] },
    { "id": "rp0", "position": [2, 0, 1] }, { "id": "rp1", "position": [2, 0, 31] },
    { "id": "roster", "components": [ { "type": "ManagerBots", "bots": [)" + Refs("bot", 6) + R"(] } ] } ] })";
}

// A match started from a home scene loads a course file whose six bots come from a
// template: they wear the identities the match record drew and all reach the goal.
TEST(BotContentCourse, BotsFromTheRigTemplateRaceACourseFile) {
  ContentLibrary lib((std::filesystem::temp_directory_path() / "pr-bots-no-content").string(), Types());
  lib.AddTemplateText("BotRig", BotRig());
  lib.AddSceneText("CursoBots", Course());
  ASSERT_TRUE(lib.CheckScene("CursoBots").empty()) << testing::PrintToString(lib.CheckScene("CursoBots"));

  Engine e(test::TestConfig(11));
  lib.Attach(e);
  auto& record = e.CreateObject("CambioScena").AddComponent<SeleccionDeScena>();
  record.seleccionScenaOffline = {"CursoBots"};
  record.CantMapas = 1;
  // One slot per bot, indexed by IdBot; the zeros are placeholders until the record draws the
  // looks. Ten names are offered for the six bots.
  record.numSkinIA = std::vector<std::int32_t>(6, 0);
  record.nombresIA = {"Ana", "Beto", "Cira", "Dani", "Eloy", "Fina", "Gus", "Hugo", "Ines", "Juan"};
  record.GoScene();
  // GoScene only requests the course; the load takes place within this tick.
  e.Tick();
  ASSERT_EQ(e.sceneName(), "CursoBots");

  // Searches again on each call, so it holds no pointers from before the scene change.
  const auto runners = [&] { return e.FindObjectsOfType<IARun>(); };
  ASSERT_TRUE(e.RunUntil(
      [&] {
        // With no runners this loop would succeed at once, which is why the count of six is
        // asserted after the wait. The time limit is the 3 s lobby plus 150 s of racing.
        for (IARun* r : runners())
          if (!r->Stop) return false;
        return true;
      },
      3.0 + 150.0))
      << "not every bot stood after the goal by " << e.time() << " s";
  ASSERT_EQ(runners().size(), 6u);
  EXPECT_EQ(record.getContadorDeMapas(), 1);
  for (IARun* r : runners()) {
    SCOPED_TRACE(r->gameObject().name());
    EXPECT_EQ(r->getNumeroRespawn(), 1);
    // The goal starts at z = 74 and a bot keeps walking for a moment after touching it, so 70
    // leaves some room.
    EXPECT_GT(r->transform().position().z, 70.0f);
    const SkinsIA& skin = *r->gameObject().GetComponent<SkinsIA>();
    EXPECT_EQ(skin.nombreIA->text, record.nombresGuardaPartida[skin.IdBot]);
    // The looks start inactive in the template, so an active one shows that the drawn number was
    // applied.
    EXPECT_TRUE(skin.skinsIa[record.numSkinIA[skin.IdBot]]->activeSelf());
  }
  // The message is evaluated only when the check fails, so back() is not called on an empty log
  // after a good run.
  EXPECT_EQ(e.log().ErrorCount(), 0u) << e.log().Recent().back().text;
}

}  // namespace
}  // namespace pr
