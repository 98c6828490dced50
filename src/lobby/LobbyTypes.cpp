#include "lobby/LobbyTypes.h"

#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterLobbyTypes(TypeRegistry& /*r*/) {}

}  // namespace pr
