/*
 * Enters NetworkView, the network component, in the given type registry.
 */
#include "platform/net/NetTypes.h"

#include "platform/core/TypeRegistry.h"
#include "platform/net/NetworkView.h"

namespace pr {

void RegisterNetTypes(TypeRegistry& r) { r.Add<NetworkView>(); }

}  // namespace pr
