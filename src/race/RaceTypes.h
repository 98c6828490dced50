#pragma once

namespace pr {

class TypeRegistry;
void RegisterRaceTypes(TypeRegistry& r);

}  // namespace pr
