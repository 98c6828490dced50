#pragma once

namespace pr {

class TypeRegistry;
void RegisterMatchTypes(TypeRegistry& r);

}  // namespace pr
