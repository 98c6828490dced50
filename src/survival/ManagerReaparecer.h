#pragma once
// The respawn driver for a course whose character is placed in the scene: puts it back on
// its last checkpoint's respawn point, turned to a set direction, when it falls.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace pr {

class ManagerReaparecer : public Component {
 public:
  static constexpr std::string_view kTypeName = "ManagerReaparecer";
  static void Reflect(TypeBuilder<ManagerReaparecer>& t) {
    t.Field("respawns", &ManagerReaparecer::respawns)
        .Field("jugador", &ManagerReaparecer::jugador)
        .Field("pisoFinal", &ManagerReaparecer::pisoFinal)
        .Field("direccionRespawn", &ManagerReaparecer::direccionRespawn);
  }
  static void Validate(const ManagerReaparecer& c, Validation& v);

  std::vector<Ref<Transform>> respawns;  // indexed by checkpoint number
  Ref<SceneObject> jugador;              // required
  Ref<Transform> pisoFinal;
  Ref<Transform> direccionRespawn;       // the rotation a respawned character takes

  void Update() override;

 private:
  std::string lastFault_;
};

}  // namespace pr
