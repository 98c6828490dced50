#pragma once
// On each player character: hammer hits throw the character into the ragdoll with a push;
// bumping into another player or an obstacle knocks it over for a second.
#include <string_view>

#include "platform/core/Component.h"
#include "platform/character/Locomotion.h"

namespace pr {

class LanzarPersonaje : public Component {
 public:
  static constexpr std::string_view kTypeName = "LanzarPersonaje";
  static void Reflect(TypeBuilder<LanzarPersonaje>& t) {
    t.Field("controllPersonaje", &LanzarPersonaje::controllPersonaje)
        .Field("fuerzaExterna", &LanzarPersonaje::fuerzaExterna)
        .Field("tiempoEspera", &LanzarPersonaje::tiempoEspera)
        .Method("lanzar", &LanzarPersonaje::lanzar)
        .Method("iniciarRagDollAbilidad", &LanzarPersonaje::iniciarRagDollAbilidad)
        .Method("terminarAbilidad", &LanzarPersonaje::terminarAbilidad)
        .Method("terminarAbilidad0", &LanzarPersonaje::terminarAbilidad0)
        .Method("activeAbiliti", &LanzarPersonaje::activeAbiliti);
  }
  static void Validate(const LanzarPersonaje& c, Validation& v);

  static constexpr float kHammerPush = 40.0f;
  static constexpr float kSideAngle = 88.0f;  // parent z angle below this pushes towards -x
  static constexpr float kBumpSeconds = 1.0f;

  Ref<Locomotion> controllPersonaje;
  Vec3 fuerzaExterna{0.0f};  // the push being built; zeroed after every launch
  float tiempoEspera = 2.0f;  // ragdoll time after a hammer launch

  void lanzar(Vec3 Golpe);
  void iniciarRagDollAbilidad(int index);
  void terminarAbilidad(int index);
  void terminarAbilidad0() { terminarAbilidad(0); }
  bool activeAbiliti(int index);

  void OnTriggerEnter(Collider& other) override;

 private:
  bool HasRagdoll(const SceneObject& contact);
};

}  // namespace pr
