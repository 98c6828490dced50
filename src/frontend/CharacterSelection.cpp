/*
 * Runs the carousel from stored preferences. Start reads the saved index, collects the child
 * objects and clears the tag of owned ones; the arrows then skip what still carries the Locked
 * tag. Each step publishes its index through NumCharacter, while the preference is written in
 * Confirm, so a choice left unconfirmed is not stored.
 */
#include "frontend/CharacterSelection.h"

#include <string>

#include "match/ProfileKeys.h"
#include "platform/store/Prefs.h"

namespace pr {

void CharacterSelection::Validate(const CharacterSelection& c, Validation& v) {
  if (!c.characters) v.Fail("characters", "is not set");
}

void CharacterSelection::Start() {
  Prefs& prefs = engine().prefs();
  index = prefs.GetInt(kKeyCharacterSelected);
  const std::int32_t n = characters ? static_cast<std::int32_t>(characters->children().size()) : 0;
  if (!characters) LogError("CharacterSelection: 'characters' is not set");
  if (n > 0 && (index < 0 || index >= n)) {
    engine().log().Warning(LogText("CharacterSelection: stored CharacterSelected ", index,
                                   " is not a character (0 to ", n - 1, "); showing character 0"));
    index = 0;
  }
  NumCharacter(engine()) = index;
  characterList.assign(n, {});
  vss.assign(n, 0);
  for (std::int32_t i = 0; i < n; ++i) {
    SceneObject* child = characters->ChildAt(i);
    characterList[i] = child;
    vss[i] = prefs.GetInt(OwnedCharacterKey(i));
    // Only the value 1 counts as owned. Any other child keeps its scene tag, so one not tagged
    // Locked there can be selected without being owned.
    if (vss[i] == 1) child->SetTag("Untagged");
  }
  TurnOffGO(characterList);
  if (index >= 0 && index < n && characterList[index]) characterList[index]->SetActive(true);
}

// A missing object counts as locked, so Step passes over it. The index must be within
// characterList.
bool CharacterSelection::Locked(std::int32_t i) const {
  const SceneObject* c = characterList[i].Get();
  return !c || c->CompareTag("Locked");
}

void CharacterSelection::Step(int direction) {
  const auto n = static_cast<std::int32_t>(characterList.size());
  if (n == 0) return;
  // At most one lap: with every character locked the arrows stay where they are.
  std::int32_t next = index;
  bool found = false;
  for (std::int32_t tries = 0; tries < n && !found; ++tries) {
    // Adding n keeps the result from going negative, since % takes the sign of the dividend: with
    // n 4, next 0 and direction -1, -1 % 4 is -1, and (-1 + 4) % 4 gives 3.
    next = ((next + direction) % n + n) % n;
    found = !Locked(next);
  }
  if (found)
    index = next;
  else
    Log("CharacterSelection: every character is locked");
  Show();
}

void CharacterSelection::Show() {
  NumCharacter(engine()) = index;
  TurnOffGO(characterList);
  if (index >= 0 && index < static_cast<std::int32_t>(characterList.size()) && characterList[index])
    characterList[index]->SetActive(true);
}

void CharacterSelection::Confirm() {
  engine().prefs().SetInt(kKeyCharacterSelected, index);
  NumCharacter(engine()) = index;
}

void CharacterSelection::TurnOffGO(const std::vector<Ref<SceneObject>>& gameObjects) {
  for (const auto& o : gameObjects)
    if (o) o->SetActive(false);
}

}  // namespace pr
