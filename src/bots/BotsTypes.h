/*
 * Declares the bots' registration function; a forward declaration of the registry suffices.
 */
#pragma once
namespace pr {
class TypeRegistry;
void RegisterBotsTypes(TypeRegistry& registry);
}  // namespace pr
