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

  // A character waits for the plane below this height. It is aboard until it has left the
  // plane (jumped or dropped, which puts it high above the course); after that it may fall
  // below any height, and a fall limit under the waiting height still brings it back.
  static constexpr float kAboardBelow = -100.0f;

  void OnEnable() override;
  void Update() override;

 private:
  std::string lastFault_;  // a setup fault is logged once, not on every frame of a fall
  bool leftPlane_ = false;  // `jugador` has been seen at or above kAboardBelow
};

}  // namespace pr
