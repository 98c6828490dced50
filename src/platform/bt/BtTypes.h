#pragma once
namespace pr {
class TypeRegistry;
// The behaviour tree's component types, for content files.
void RegisterBtTypes(TypeRegistry& registry);
}  // namespace pr
