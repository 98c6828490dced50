/*
 * Adds the bot components and the route-running task to a type registry in one chained call; a new
 * bot type has to join that chain to be registered here.
 */
#include "bots/BotsTypes.h"

#include "bots/IARun.h"
#include "bots/ManagerBots.h"
#include "bots/ManagerBotsOnline.h"
#include "bots/NetworkBot.h"
#include "bots/PruebaCodigoIaMobin.h"
#include "bots/SkinIaSelect.h"
#include "bots/SkinsIA.h"
#include "bots/SpawnBot.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterBotsTypes(TypeRegistry& r) { r.Add<IARun>().Add<ManagerBots>().Add<SkinsIA>().Add<SpawnBot>().Add<SkinIaSelect>().Add<PruebaCodigoIaMobin>().Add<NetworkBot>().Add<ManagerBotsOnline>(); }

}  // namespace pr
