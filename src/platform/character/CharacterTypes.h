#pragma once
namespace pr {
class TypeRegistry;
// Locomotion, Health, VirtualJoystick and JoystickInput.
void RegisterCharacterTypes(TypeRegistry& registry);
}  // namespace pr
