#include "bots/BotsTypes.h"

#include "bots/SkinsIA.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterBotsTypes(TypeRegistry& r) { r.Add<SkinsIA>(); }

}  // namespace pr
