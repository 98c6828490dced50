#pragma once
// On every character: while it stands in an ice zone (a trigger tagged "friccion") its
// ground damping takes the ice value; leaving a zone restores a fixed off-ice value.
#include <string_view>

#include "platform/core/Component.h"
#include "platform/character/Locomotion.h"

namespace pr {

class Deslisarse : public Component {
 public:
  static constexpr std::string_view kTypeName = "Deslisarse";
  static void Reflect(TypeBuilder<Deslisarse>& t) {
    t.Field("character", &Deslisarse::character)
        .Field("movimientoHielo", &Deslisarse::movimientoHielo)
        .Field("oldMovimientoHielo", &Deslisarse::oldMovimientoHielo)
        .Field("IsIA", &Deslisarse::IsIA);
  }
  static void Validate(const Deslisarse& c, Validation& v);

  static constexpr float kBotDamping = 0.25f;
  static constexpr float kPlayerDamping = 0.27f;

  Ref<Locomotion> character;
  float movimientoHielo = 0.0f;     // ground damping on ice
  float oldMovimientoHielo = 0.0f;  // ground damping off ice; fixed in Start
  bool IsIA = false;

  void Start() override;
  void OnTriggerStay(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

 private:
  bool SetDamping(float value);
};

}  // namespace pr
