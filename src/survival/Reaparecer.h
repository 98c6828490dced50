#pragma once
// One per course where every peer has its own networked character: finds the character the
// local peer owns and puts it back on its last checkpoint's respawn point when it falls below
// the fall limit.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace pr {

class Reaparecer : public Component {
 public:
  static constexpr std::string_view kTypeName = "Reaparecer";
  static void Reflect(TypeBuilder<Reaparecer>& t) {
    t.Field("respawns", &Reaparecer::respawns)
        .Field("jugador", &Reaparecer::jugador)
        .Field("pisoFinal", &Reaparecer::pisoFinal)
        .Field("Activo", &Reaparecer::Activo);
  }
  static void Validate(const Reaparecer& c, Validation& v);

  std::vector<Ref<Transform>> respawns;  // indexed by checkpoint number
  Ref<SceneObject> jugador;              // found by a search when empty
  Ref<Transform> pisoFinal;              // below its height a character has fallen
  bool Activo = false;                   // respawning on for this course

  // Below this height a character is still aboard the plane waiting to be dropped, not
  // fallen: putting it back would take it off the plane before the flight.
  static constexpr float kAboardBelow = -100.0f;

  void OnEnable() override;
  void Update() override;

 private:
  std::string lastFault_;  // a setup fault is logged once, not on every frame of a fall
};

}  // namespace pr
