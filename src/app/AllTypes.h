#pragma once
namespace pr {
class TypeRegistry;
// Every component type the shipped content may name.
void RegisterAllTypes(TypeRegistry& registry);
}  // namespace pr
