#pragma once
namespace pr {
class TypeRegistry;
void RegisterUiTypes(TypeRegistry& registry);
}  // namespace pr
