/*
 * Start caches the character's Locomotion and disables the component when either one is missing.
 */
#include "bots/PruebaCodigoIaMobin.h"

#include "platform/character/Locomotion.h"

namespace pr {

void PruebaCodigoIaMobin::Start() {
  m_CharacterLocomotion = m_Character ? m_Character->GetComponent<Locomotion>() : nullptr;
  if (!m_CharacterLocomotion) SetEnabled(false);
}

}  // namespace pr
