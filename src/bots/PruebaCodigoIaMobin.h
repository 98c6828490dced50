#pragma once
// A test hook left in some course scenes: it looks up a character's locomotion and
// disables itself when there is none. It has no effect on play.
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class Locomotion;

class PruebaCodigoIaMobin : public Component {
 public:
  static constexpr std::string_view kTypeName = "PruebaCodigoIaMobin";
  static void Reflect(TypeBuilder<PruebaCodigoIaMobin>& t) {
    t.Field("m_Character", &PruebaCodigoIaMobin::m_Character);
  }

  Ref<SceneObject> m_Character;
  Ref<Locomotion> m_CharacterLocomotion;  // found before the first frame

  void Start() override;
};

}  // namespace pr
