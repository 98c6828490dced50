#pragma once
namespace pr {
class TypeRegistry;
// Colliders, rigid bodies and the platform motion components.
void RegisterPhysicsTypes(TypeRegistry& registry);
}  // namespace pr
