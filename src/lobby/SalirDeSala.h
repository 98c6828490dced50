#pragma once
// A course control's way out of an online room: leaves the room and goes home.
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class SalirDeSala : public Component {
 public:
  static constexpr std::string_view kTypeName = "SalirDeSala";
  static void Reflect(TypeBuilder<SalirDeSala>& t) { t.Method("Salir", &SalirDeSala::Salir); }

  static constexpr const char* kHome = "InicioPedestal2";

  void Salir();
};

}  // namespace pr
