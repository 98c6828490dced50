#pragma once
// The coin count of the player's rig; the coin pickup adds to `monedas` and saves it.
#include <cstdint>
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class PuntosMonedas : public Component {
 public:
  static constexpr std::string_view kTypeName = "PuntosMonedas";
  static void Reflect(TypeBuilder<PuntosMonedas>& t) {
    t.Field("monedas", &PuntosMonedas::monedas).Method("SaveCoins", &PuntosMonedas::SaveCoins);
  }

  std::int32_t monedas = 0;

  void Start() override;
  void SaveCoins();

 private:
  std::int32_t saved_ = 0;  // `monedas` as last stored
};

}  // namespace pr
