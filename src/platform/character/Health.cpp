/*
 * Keeps one health value: Awake and Revive fill it, Damage and Kill lower it, and OnLanded picks
 * between those two by the height of the fall. Zero means dead.
 */
#include "platform/character/Health.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"

namespace pr {

void Health::Validate(const Health& h, Validation& v) {
  if (!std::isfinite(h.maxHealth) || h.maxHealth <= 0.0f) v.Fail("maxHealth", "must be above 0, got " + LogText(h.maxHealth));
  if (!std::isfinite(h.minFallDamageHeight) || h.minFallDamageHeight < 0.0f)
    v.Fail("minFallDamageHeight", "must not be negative, got " + LogText(h.minFallDamageHeight));
  if (!std::isfinite(h.deathFallHeight) || h.deathFallHeight <= h.minFallDamageHeight)
    v.Fail("deathFallHeight", "must be above minFallDamageHeight, got " + LogText(h.deathFallHeight));
}

void Health::Awake() { value_ = maxHealth > 0.0f ? maxHealth : 1.0f; }

float Health::Damage(float amount) {
  // Written as a negated comparison so that a NaN amount is refused along with zero and negative
  // ones.
  if (invincible || !IsAlive() || !(amount > 0.0f)) return 0.0f;
  const float taken = std::min(amount, value_);
  value_ -= taken;
  return taken;
}

void Health::Kill() {
  if (invincible) return;
  value_ = 0.0f;
}

void Health::Revive() { value_ = maxHealth > 0.0f ? maxHealth : 1.0f; }

void Health::OnLanded(float height) {
  if (!applyFallDamage || invincible || !IsAlive() || !(height > minFallDamageHeight)) return;
  if (height >= deathFallHeight || !(deathFallHeight > minFallDamageHeight)) {
    Kill();
    return;
  }
  // Grows linearly between the two heights: with the defaults, a fall of 13 costs 100 * 7 / 14 =
  // 50. The test above keeps the divisor positive.
  Damage(maxHealth * (height - minFallDamageHeight) / (deathFallHeight - minFallDamageHeight));
}

}  // namespace pr
