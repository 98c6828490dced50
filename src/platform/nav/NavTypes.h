#pragma once
namespace pr {
class TypeRegistry;
// The navigation component types, for content files.
void RegisterNavTypes(TypeRegistry& registry);
}  // namespace pr
