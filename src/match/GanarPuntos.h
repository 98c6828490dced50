#pragma once
// Race points of the player's rig: a running total that every award adds to and writes
// whole to the store.
#include <cstdint>
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class GanarPuntos : public Component {
 public:
  static constexpr std::string_view kTypeName = "GanarPuntos";
  static void Reflect(TypeBuilder<GanarPuntos>& t) {
    t.Field("puntos", &GanarPuntos::puntos).Method("SavePuntos", &GanarPuntos::SavePuntos);
  }

  std::int32_t puntos = 0;

  void Start() override;
  void SavePuntos(std::int32_t puntosGanados);
};

}  // namespace pr
