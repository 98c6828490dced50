/*
 * Start draws one index over the whole list and activates that look, leaving the others as they
 * are.
 */
#include "bots/SkinIaSelect.h"

#include <string>

namespace pr {

void SkinIaSelect::Validate(const SkinIaSelect& c, Validation& v) {
  if (c.skins.empty()) v.Fail("skins", "needs at least one look");
  for (std::size_t i = 0; i < c.skins.size(); ++i)
    if (!c.skins[i]) v.Fail("skins", "entry " + std::to_string(i) + " is not set");
}

void SkinIaSelect::Start() {
  if (skins.empty()) {
    LogError("SkinIaSelect on '", gameObject().name(), "': no looks to choose from");
    return;
  }
  // The result indexes the list directly, so it has to stay below the size: 3 looks give 0 to 2.
  const int i = engine().random().Range(0, static_cast<int>(skins.size()));
  if (!skins[i]) {
    LogError("SkinIaSelect on '", gameObject().name(), "': look ", i, " is not set");
    return;
  }
  skins[i]->SetActive(true);
}

}  // namespace pr
