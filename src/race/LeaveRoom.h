#pragma once
// Beside the online result manager: the exit step for a local player who has not arrived.
// Leaving itself is the scene's exit control's and the room service's business.
#include <cstdint>
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class LeaveRoom : public Component {
 public:
  static constexpr std::string_view kTypeName = "LeaveRoom";
  static void Reflect(TypeBuilder<LeaveRoom>& t) { t.Method("LeaveRoomVantor", &LeaveRoom::LeaveRoomVantor); }

  void LeaveRoomVantor(std::int32_t /*cargaRoom*/) { Log("esta comentado salir de otra forma"); }
};

}  // namespace pr
