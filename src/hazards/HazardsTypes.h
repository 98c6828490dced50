/*
 * Declares the function that registers the hazard components with a TypeRegistry.
 */
#pragma once
namespace pr {
class TypeRegistry;
void RegisterHazardsTypes(TypeRegistry& registry);
}  // namespace pr
