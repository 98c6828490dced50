/*
 * Fills one type registry by calling each module's own registration function, the platform's
 * modules and the game's alike. The callers here do this before they build a ContentLibrary on the
 * registry.
 */
#include "app/AllTypes.h"

#include "bots/BotsTypes.h"
#include "dropplane/DropPlaneTypes.h"
#include "frontend/FrontendTypes.h"
#include "hazards/HazardsTypes.h"
#include "lobby/LobbyTypes.h"
#include "match/MatchTypes.h"
#include "platform/bt/BtTypes.h"
#include "platform/character/CharacterTypes.h"
#include "platform/core/TypeRegistry.h"
#include "platform/nav/NavTypes.h"
#include "platform/net/NetTypes.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/ui/UiTypes.h"
#include "race/RaceTypes.h"
#include "survival/SurvivalTypes.h"

namespace pr {

// A module with new component types adds them in its own function; only a new module needs a line
// here.
void RegisterAllTypes(TypeRegistry& r) {
  RegisterUiTypes(r);
  RegisterNetTypes(r);
  RegisterPhysicsTypes(r);
  RegisterCharacterTypes(r);
  RegisterNavTypes(r);
  RegisterBtTypes(r);
  RegisterMatchTypes(r);
  RegisterRaceTypes(r);
  RegisterSurvivalTypes(r);
  RegisterHazardsTypes(r);
  RegisterBotsTypes(r);
  RegisterFrontendTypes(r);
  RegisterDropPlaneTypes(r);
  RegisterLobbyTypes(r);
}

}  // namespace pr
