#include "platform/nav/NavTypes.h"

#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterNavTypes(TypeRegistry&) {}

}  // namespace pr
