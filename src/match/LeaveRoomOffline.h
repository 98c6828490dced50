#pragma once
// A course control's "leave": ends the match and returns home.
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class LeaveRoomOffline : public Component {
 public:
  static constexpr std::string_view kTypeName = "LeaveRoomOffline";
  static void Reflect(TypeBuilder<LeaveRoomOffline>& t) {
    t.Method("cambiarScena", &LeaveRoomOffline::cambiarScena).Method("CargarEscena", &LeaveRoomOffline::CargarEscena);
  }

  void cambiarScena() { CargarEscena(); }
  void CargarEscena();
};

}  // namespace pr
