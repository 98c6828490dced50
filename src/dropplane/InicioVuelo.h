#pragma once
// The scene's starter of the flight: calls `inicioAvion` on every peer at a moment they all
// agree on, the shared race clock's lobby countdown reaching `segundosLobby` seconds left.
// The master's clock reaches the other peers through its view stream, so each peer starts
// its own flight within one stream message of the others; a peer that joins later starts
// at its first read of the clock past that moment, the lobby's end included.
#include <cstdint>
#include <string_view>

#include "dropplane/AvionScript.h"
#include "platform/core/Component.h"
#include "race/RaceClock.h"

namespace pr {

class InicioVuelo : public Component {
 public:
  static constexpr std::string_view kTypeName = "InicioVuelo";
  static void Reflect(TypeBuilder<InicioVuelo>& t) {
    t.Field("avion", &InicioVuelo::avion).Field("reloj", &InicioVuelo::reloj).Field("segundosLobby", &InicioVuelo::segundosLobby);
  }
  static void Validate(const InicioVuelo& c, Validation& v);

  Ref<AvionScript> avion;
  Ref<RaceClock> reloj;
  std::int32_t segundosLobby = 0;  // lobby seconds left when the flight starts

  void Update() override;

  bool started() const { return started_; }

 private:
  bool started_ = false;
};

}  // namespace pr
