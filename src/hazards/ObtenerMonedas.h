#pragma once
// On every coin: a player character ("Player") that touches it collects it: its coin total
// grows by one, is shown and stored in the profile, and the manager frees the slot.
#include <cstdint>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/ui/Widgets.h"

namespace pr {

class ManagerMonedas;

class ObtenerMonedas : public Component {
 public:
  static constexpr std::string_view kTypeName = "ObtenerMonedas";
  static void Reflect(TypeBuilder<ObtenerMonedas>& t);
  static void Validate(const ObtenerMonedas& c, Validation& v);

  std::int32_t posicion = 0;  // slot number, written by the manager when the coin is shown
  Ref<ManagerMonedas> manager;
  Ref<Text> canMonedas;       // the on-screen coin counter

  void OnTriggerEnter(Collider& other) override;
};

}  // namespace pr
