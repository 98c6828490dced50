/*
 * Enters the navigation components, from agents to mesh settings, in the registry it is given,
 * through one chained call.
 */
#include "platform/nav/NavTypes.h"

#include "platform/core/TypeRegistry.h"
#include "platform/nav/NavAgent.h"
#include "platform/nav/NavMeshModifier.h"
#include "platform/nav/NavMeshSettings.h"
#include "platform/nav/OffMeshLink.h"

namespace pr {

void RegisterNavTypes(TypeRegistry& r) {
  r.Add<NavAgent>().Add<OffMeshLink>().Add<NavMeshModifier>().Add<NavMeshSettings>();
}

}  // namespace pr
