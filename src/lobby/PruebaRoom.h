#pragma once
// Joins the one fixed room "InicioPedestal2", creating it when it does not exist.
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class PruebaRoom : public Component {
 public:
  static constexpr std::string_view kTypeName = "PruebaRoom";
  static void Reflect(TypeBuilder<PruebaRoom>& t) { t.Method("OnEnter", &PruebaRoom::OnEnter); }

  static constexpr const char* kRoomName = "InicioPedestal2";

  void OnEnter();
};

}  // namespace pr
