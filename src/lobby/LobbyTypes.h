#pragma once

namespace pr {

class TypeRegistry;
void RegisterLobbyTypes(TypeRegistry& r);

}  // namespace pr
