/*
 * Declares the registration function with TypeRegistry only forward-declared, keeping includes
 * light.
 */
#pragma once
namespace pr {
class TypeRegistry;
void RegisterSurvivalTypes(TypeRegistry& registry);
}  // namespace pr
