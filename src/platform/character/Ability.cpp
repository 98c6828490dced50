/*
 * Flips the active flag before calling the hook, so OnStarted and OnStopped already see the new
 * IsActive.
 */
#include "platform/character/Ability.h"

namespace pr {

void Ability::StartAbility() {
  if (active_) return;
  active_ = true;
  OnStarted();
}

void Ability::StopAbility(bool force) {
  if (!active_) return;
  if (!force && !CanStop()) return;
  active_ = false;
  OnStopped();
}

}  // namespace pr
