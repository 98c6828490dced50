/*
 * Declares the registration of network component types with a registry.
 */
#pragma once
namespace pr {
class TypeRegistry;
void RegisterNetTypes(TypeRegistry& registry);
}  // namespace pr
