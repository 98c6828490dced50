/*
 * Reads the per-device NumCharacter once at Start, switches the listed skins off and then turns
 * the chosen one on.
 */
#include "frontend/CharacterSelecingameOffline.h"

#include <string>

#include "frontend/CharacterSelection.h"

namespace pr {

void CharacterSelecingameOffline::Validate(const CharacterSelecingameOffline& c, Validation& v) {
  if (c.skins.empty()) v.Fail("skins", "needs one skin per character, has none");
  for (std::size_t i = 0; i < c.skins.size(); ++i)
    if (!c.skins[i]) v.Fail("skins", "entry " + std::to_string(i) + " is not set");
}

void CharacterSelecingameOffline::Start() {
  characterSelect = CharacterSelection::NumCharacter(engine());
  for (const auto& s : skins)
    if (s) s->SetActive(false);
  // An index outside the list falls back to 0: with 3 skins, both 3 and -1 are logged and skin 0
  // is worn.
  if (characterSelect < 0 || characterSelect >= static_cast<std::int32_t>(skins.size())) {
    LogError("CharacterSelecingameOffline: character ", characterSelect, " has no skin on '", gameObject().name(),
             "' (", skins.size(), " skins); wearing skin 0");
    characterSelect = 0;
  }
  // The range is tested again because the fallback 0 is itself out of range when skins is empty.
  if (characterSelect < static_cast<std::int32_t>(skins.size()) && skins[characterSelect])
    skins[characterSelect]->SetActive(true);
}

}  // namespace pr
