#include "dropplane/DropPlaneTypes.h"

#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterDropPlaneTypes(TypeRegistry& /*r*/) {}

}  // namespace pr
