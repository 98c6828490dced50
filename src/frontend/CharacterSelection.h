#pragma once
// The character carousel: one character shown at a time, arrows stepping through the
// characters the player owns, Confirm storing the choice. The index in use by the course
// scenes is the per-device static NumCharacter.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace pr {

class CharacterSelection : public Component {
 public:
  static constexpr std::string_view kTypeName = "CharacterSelection";
  static void Reflect(TypeBuilder<CharacterSelection>& t) {
    t.Field("characters", &CharacterSelection::characters)
        .Method("ToggleLeft", &CharacterSelection::ToggleLeft)
        .Method("ToggleRight", &CharacterSelection::ToggleRight)
        .Method("Confirm", &CharacterSelection::Confirm);
  }
  static void Validate(const CharacterSelection& c, Validation& v);

  Ref<SceneObject> characters;               // parent of the characters, in character-index order
  std::vector<Ref<SceneObject>> characterList;
  std::int32_t index = 0;
  std::vector<std::int32_t> vss;             // owned flags "vs<i>" as read

  // The character index the course scenes use; 0 until a carousel comes up on this device.
  static std::int32_t& NumCharacter(Engine& e) { return e.Statics<Statics>().NumCharacter; }

  void Start() override;
  void ToggleLeft() { Step(-1); }
  void ToggleRight() { Step(+1); }
  void Confirm();
  static void TurnOffGO(const std::vector<Ref<SceneObject>>& gameObjects);

 private:
  struct Statics {
    std::int32_t NumCharacter = 0;
  };
  bool Locked(std::int32_t i) const;
  void Step(int direction);
  void Show();
};

}  // namespace pr
