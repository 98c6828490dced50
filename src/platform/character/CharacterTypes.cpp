/*
 * Adds the six component types of this folder, the networked character and its spawner included,
 * to the registry passed in, through one chain of Add calls.
 */
#include "platform/character/CharacterTypes.h"

#include "platform/character/Health.h"
#include "platform/character/JoystickInput.h"
#include "platform/character/Locomotion.h"
#include "platform/character/NetworkCharacter.h"
#include "platform/character/NetworkCharacterSpawner.h"
#include "platform/character/VirtualJoystick.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterCharacterTypes(TypeRegistry& r) {
  r.Add<Locomotion>().Add<Health>().Add<VirtualJoystick>().Add<JoystickInput>().Add<NetworkCharacter>().Add<NetworkCharacterSpawner>();
}

}  // namespace pr
