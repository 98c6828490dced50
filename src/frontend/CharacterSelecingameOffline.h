#pragma once
// Dresses the offline player's rig in the character chosen in the carousel.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace pr {

class CharacterSelecingameOffline : public Component {
 public:
  static constexpr std::string_view kTypeName = "CharacterSelecingameOffline";
  static void Reflect(TypeBuilder<CharacterSelecingameOffline>& t) {
    t.Field("skins", &CharacterSelecingameOffline::skins);
  }
  static void Validate(const CharacterSelecingameOffline& c, Validation& v);

  std::int32_t characterSelect = 0;
  std::vector<Ref<SceneObject>> skins;  // in character-index order

  void Start() override;
};

}  // namespace pr
