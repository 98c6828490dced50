/*
 * Reads the store once, in Awake, and falls back to a fresh cache's name when the result is empty.
 */
#include "match/PlayerNameLabel.h"

#include "match/DatosLocales.h"
#include "match/ProfileKeys.h"
#include "platform/store/Prefs.h"

namespace pr {

void PlayerNameLabel::Awake() {
  if (!label) return;
  const std::string stored = engine().prefs().GetString(kKeyNamePlayer);
  label->text = stored.empty() ? DatosLocales::Cache{}.NamePlayer : stored;
}

}  // namespace pr
