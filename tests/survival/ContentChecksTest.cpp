/*
 * Feeds one deliberately faulty scene, given as text, to a ContentLibrary and compares what
 * CheckScene reports with a table of expected messages. No Engine is created, so the faults come
 * from the scene data and the registered types alone. Scene text and table belong together: a
 * fault added to one needs its counterpart in the other, because both the wording and the number
 * of faults are compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hazards/HazardsTypes.h"
#include "platform/character/CharacterTypes.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/TypeRegistry.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/ui/UiTypes.h"
#include "survival/SurvivalTypes.h"

namespace pr {
namespace {

// A course file that breaks the setup rules of checkpoints, respawn, hammers, the spawner
// and the coins at once: every fault is found by the content check, none by playing.
constexpr const char* kBrokenCourse = R"({ "objects": [
  { "id": "cp1", "name": "1", "tag": "CheckPoint", "components": [ { "type": "BoxCollider", "isTrigger": true } ] },
  { "id": "cpX", "name": "dos", "tag": "CheckPoint", "components": [ { "type": "BoxCollider", "isTrigger": true } ] },
  { "id": "cp5", "name": "5", "tag": "CheckPoint", "components": [ { "type": "BoxCollider", "isTrigger": true } ] },
  { "id": "p0", "name": "P0" }, { "id": "p1", "name": "P1" },
  { "id": "limit", "name": "PisoFinal", "position": [0, -5, 0] },
  { "id": "player", "name": "Player", "tag": "Player", "components": [
      { "type": "Locomotion" }, { "type": "Respawn" },
      { "type": "LanzarPersonaje", "controllPersonaje": { "ref": "player", "component": "Locomotion" } } ] },
  { "id": "respawns", "name": "Respawns", "components": [
      { "type": "Reaparecer", "Activo": true, "respawns": [ { "ref": "p0" }, { "ref": "p1" } ],
        "pisoFinal": { "ref": "limit" } } ] },
  { "id": "arm", "name": "Arm", "children": [
      { "id": "head", "name": "Head", "tag": "MazoGolpe", "components": [ { "type": "BoxCollider", "isTrigger": true } ] } ] },
  { "id": "spawner", "name": "Obstaculos", "components": [ { "type": "ManagerObstaculos", "obstaculos": [], "tiempo": 0 } ] },
  { "id": "box", "name": "Monedas", "children": [
      { "id": "slot0", "name": "Slot0", "children": [ { "id": "coin0", "name": "Moneda" } ] },
      { "id": "slot1", "name": "Slot1" } ] },
  { "id": "coins", "name": "ManagerMonedas", "components": [
      { "type": "ManagerMonedas", "monedaContenedor": { "ref": "box" } } ] }
] })";

TEST(ContentChecks, CourseSetupFaultsAreReportedByTheCheck) {
  TypeRegistry types;
  // The scene text refers to components by type name, from BoxCollider to ManagerMonedas, so the
  // registry is filled before the library gets the scene.
  RegisterUiTypes(types);
  RegisterPhysicsTypes(types);
  RegisterCharacterTypes(types);
  RegisterSurvivalTypes(types);
  RegisterHazardsTypes(types);
  ContentLibrary library("/nonexistent-content", types);
  library.AddSceneText("Broken", kBrokenCourse);
  const std::vector<std::string> faults = library.CheckScene("Broken");

  // The respawns list holds p0 and p1, indexes 0 and 1, so checkpoint 1 has an entry, checkpoint 5
  // has none and 'dos' gives no index at all. The Monedas object has two children: Slot0 holds a
  // coin without components and Slot1 holds nothing, which makes one fault each. The scene leaves
  // CanMonedasPartida unset, so the 7 is not taken from the text.
  const char* expected[] = {
      "object 'respawns': Reaparecer.respawns: checkpoint 'dos' is not named by a decimal integer",
      "object 'respawns': Reaparecer.respawns: has no entry for checkpoint 5",
      "object 'respawns': Reaparecer: character 'Player' reports its finish to a ManagerWinnerOffline on an object "
      "named 'ManagerObjects', and the scene has none",
      "object 'player': LanzarPersonaje: hammer collider 'Head' has no SeleccionarPosiciones",
      "object 'spawner': ManagerObstaculos.obstaculos: is empty; there is no obstacle kind to spawn",
      "object 'spawner': ManagerObstaculos.tiempo: must be greater than 0 (seconds between two spawns)",
      "object 'spawner': ManagerObstaculos.pisoFinal: is not set; an obstacle that falls off the course would stay for "
      "good",
      "object 'coins': ManagerMonedas.monedaContenedor: the coin of slot 0 has no ObtenerMonedas",
      "object 'coins': ManagerMonedas.monedaContenedor: slot 1 has no coin (child 0)",
      "object 'coins': ManagerMonedas.CanMonedasPartida: is 7 but there are only 2 coin slots",
  };
  // An entry may match anywhere in any reported line, so neither the order of the faults nor the
  // text around a message matters.
  for (const char* want : expected) {
    bool found = false;
    for (const auto& f : faults) found = found || f.find(want) != std::string::npos;
    EXPECT_TRUE(found) << want << "\nfaults:\n" << ::testing::PrintToString(faults);
  }
  // The loop alone would accept additional faults; comparing the counts, ten here, makes an
  // unexpected eleventh fail the test.
  EXPECT_EQ(faults.size(), std::size(expected)) << ::testing::PrintToString(faults);
}

}  // namespace
}  // namespace pr
