/*
 * Adds the four survival component types to the registry passed in by the caller, in one chained
 * call.
 */
#include "survival/SurvivalTypes.h"

#include "platform/core/TypeRegistry.h"
#include "survival/ManagerReaparecer.h"
#include "survival/QuitarInvencible.h"
#include "survival/Reaparecer.h"
#include "survival/Respawn.h"

namespace pr {

void RegisterSurvivalTypes(TypeRegistry& r) { r.Add<Respawn>().Add<Reaparecer>().Add<ManagerReaparecer>().Add<QuitarInvencible>(); }

}  // namespace pr
