#pragma once
// A character's health. Landing from a fall higher than `minFallDamageHeight` hurts when
// `applyFallDamage` is on and the character is not `invincible`; a fall of
// `deathFallHeight` or more kills. A dead character takes no input until it is placed
// again (Locomotion::SetPosition / SetPositionAndRotation), which restores its health.
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"

namespace pr {

class Health : public Component {
 public:
  static constexpr std::string_view kTypeName = "Health";
  static void Reflect(TypeBuilder<Health>& t) {
    t.Field("maxHealth", &Health::maxHealth)
        .Field("invincible", &Health::invincible)
        .Field("applyFallDamage", &Health::applyFallDamage)
        .Field("minFallDamageHeight", &Health::minFallDamageHeight)
        .Field("deathFallHeight", &Health::deathFallHeight)
        .Method("Kill", &Health::Kill)
        .Method("Revive", &Health::Revive);
  }
  static void Validate(const Health& h, Validation& v);

  float maxHealth = 100.0f;
  bool invincible = false;
  bool applyFallDamage = true;
  float minFallDamageHeight = 6.0f;
  float deathFallHeight = 20.0f;

  bool IsAlive() const { return value_ > 0.0f; }
  float value() const { return value_; }
  // Ignored while invincible or dead. Returns the damage taken.
  float Damage(float amount);
  void Kill();
  void Revive();
  // Called by the character's Locomotion when it lands after falling `height` units.
  void OnLanded(float height);

  void Awake() override;

 private:
  float value_ = 100.0f;
};

}  // namespace pr
