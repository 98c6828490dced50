// The content check follows the template names that networked spawners and the room list
// use into their files: each must exist, and what is made for the whole room must carry a
// network view on its first object (the room refuses an object without one).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/AllTypes.h"
#include "platform/content/ContentLibrary.h"
#include "support/ContentFaults.h"
#include "platform/core/TypeRegistry.h"

namespace pr {
namespace {

// Builds a small "Course" scene around one networked component per case, fills in a template name
// and compares the faults that CheckScene returns with the expected one. Three scene texts cover
// an obstacle spawner, a player spawner and a room list, each tried with fitting, unfitting and
// absent templates. Templates and scene are added as text and must be in the library before the
// check runs.
TEST(NetworkedTemplateCheck, NamedTemplatesMustExistAndCarryWhatTheyAreMadeWith) {
  TypeRegistry types;
  RegisterAllTypes(types);
  // Three objects joined by commas without enclosing brackets; the scene text below supplies the
  // array. The spawner reaches the template through the name of the object it refers to, not
  // through a name of its own.
  const std::string spawner = R"({ "id": "limit" },
    { "id": "spawn", "name": "%s" },
    { "id": "spawner", "components": [ { "type": "NetworkView" },
      { "type": "ManagerObstaculos", "obstaculos": [ {"ref": "spawn"}, {"ref": "spawn"} ], "tiempo": 3,
        "pisoFinal": {"ref": "limit"} } ] })";
  const std::string players = R"({ "id": "players", "components": [
      { "type": "NetworkCharacterSpawner", "playerTemplate": "%s" } ] })";
  // A room list entry needs a ListinRooms component rather than a network view, so "Entry" passes
  // here without one.
  const std::string listing = R"({ "id": "list", "components": [
      { "type": "MenuRoomListings", "_content": {"ref": "list"}, "_roomListing": "%s" } ] })";
  const struct {
    const std::string* object;
    const char* name;
    std::string fault;  // empty: sound
  } cases[] = {
      {&spawner, "NetCrate", ""},
      {&spawner, "Wrapped", ""},  // an instance of NetCrate
      {&spawner, "Crate", "object 'spawner': ManagerObstaculos.obstaculos: template 'Crate' has no NetworkView on its first object (templates/Crate.json)"},
      {&spawner, "Ghost", "object 'spawner': ManagerObstaculos.obstaculos: template 'Ghost' does not exist"},
      {&players, "NetCrate", ""},
      {&players, "Crate", "object 'players': NetworkCharacterSpawner.playerTemplate: template 'Crate' has no NetworkView"},
      {&players, "Ghost", "object 'players': NetworkCharacterSpawner.playerTemplate: template 'Ghost' does not exist"},
      {&listing, "Entry", ""},
      {&listing, "Crate", "object 'list': MenuRoomListings._roomListing: template 'Crate' has no ListinRooms"},
      {&listing, "Ghost", "object 'list': MenuRoomListings._roomListing: template 'Ghost' does not exist"},
  };
  const std::string dir = (std::filesystem::temp_directory_path() / "pr-no-content").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " in " << c.object->substr(0, 30));
    // A new library for each case keeps one case's "Course" out of the next.
    ContentLibrary lib(dir, types);
    lib.AddTemplateText("Crate", R"({ "objects": [ { "id": "crate", "tag": "Obstaculo" } ] })");
    lib.AddTemplateText("NetCrate", R"({ "objects": [ { "id": "crate", "components": [ { "type": "NetworkView" } ] } ] })");
    lib.AddTemplateText("Wrapped", R"({ "objects": [ { "id": "w", "template": "NetCrate" } ] })");
    lib.AddTemplateText("Entry", R"({ "objects": [ { "id": "entry", "components": [ { "type": "ListinRooms" } ] } ] })");
    // Works on a copy, so the shared text keeps its "%s" for the following cases.
    std::string object = *c.object;
    // Ends because no template name itself contains "%s".
    for (std::size_t at; (at = object.find("%s")) != std::string::npos;) object.replace(at, 2, c.name);
    lib.AddSceneText("Course", R"({ "objects": [ )" + object + " ] }");
    const auto faults = lib.CheckScene("Course");
    test::ExpectFaultOrNone(faults, c.fault);
  }
}

}  // namespace
}  // namespace pr
