#pragma once
// Landing protection, on each player character's root. The owning peer watches its character:
// once the falling character is seen in the height band (60, 70), it samples the height 1
// second later and then every 0.5 seconds; when two samples in a row are equal it has landed,
// and a remote call tells every peer to switch the protection off (the owner alone acts on it).
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class QuitarInvencible : public Component {
 public:
  static constexpr std::string_view kTypeName = "QuitarInvencible";
  static void Reflect(TypeBuilder<QuitarInvencible>& t) {
    t.Method("ContadorEstado", &QuitarInvencible::ContadorEstado)
        .OwnerMethod("QuitarInvencibilidadRPC", &QuitarInvencible::QuitarInvencibilidadRPC);
  }

  static constexpr float kBandLow = 60.0f;
  static constexpr float kBandHigh = 70.0f;
  static constexpr float kFirstCheckSeconds = 1.0f;
  static constexpr float kCheckSeconds = 0.5f;

  void Awake() override;
  void Start() override;
  void LateUpdate() override;

  // One height check; by timed call only.
  void ContadorEstado();
  // On every peer: the owner's character takes fall damage again and is no longer invincible.
  void QuitarInvencibilidadRPC();
  // The local peer's own character, as the respawn driver finds it.
  void EncontrarMiJugador();

  bool caida() const { return caida_; }

 private:
  bool OwnedHere() const;

  Ref<SceneObject> jugador;
  bool posicionJugador = false;  // a first check is to be scheduled
  bool primeraVezAvion = true;   // the band has not been met yet
  bool caida_ = true;            // still protected; checks go on
  float posActualY = -100.0f;    // the last height sampled
};

}  // namespace pr
