#include "bots/BotsTypes.h"

#include "bots/ManagerBots.h"
#include "bots/SkinIaSelect.h"
#include "bots/SkinsIA.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterBotsTypes(TypeRegistry& r) { r.Add<ManagerBots>().Add<SkinsIA>().Add<SkinIaSelect>(); }

}  // namespace pr
