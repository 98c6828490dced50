/*
 * Start advances the match record's course counter, reads it back and switches off as many
 * randomly drawn bots as BotsToRemove gives for that number. Removed bots are deactivated rather
 * than destroyed, so they stay in the list and the draw has to skip them.
 */
#include "bots/ManagerBots.h"

#include <algorithm>
#include <string>

#include "match/SeleccionDeScena.h"

namespace pr {

void ManagerBots::Validate(const ManagerBots& c, Validation& v) {
  if (c.bots.size() < static_cast<std::size_t>(kDrawnBots))
    v.Fail("bots", "needs at least " + std::to_string(kDrawnBots) + " bots, has " + std::to_string(c.bots.size()));
  for (std::size_t i = 0; i < c.bots.size(); ++i)
    if (!c.bots[i]) v.Fail("bots", "entry " + std::to_string(i) + " is not set");
}

// Any course number other than 2 or 3 removes nobody.
int ManagerBots::BotsToRemove(int courseNumber) {
  if (courseNumber == 2) return 2;
  if (courseNumber == 3) return 3;
  return 0;
}

void ManagerBots::Start() {
  scScena = engine().FindObjectOfType<SeleccionDeScena>();
  if (!scScena) {
    LogError("ManagerBots on '", gameObject().name(), "': no match record in the scene; every bot runs");
    return;
  }
  scScena->setCotadorDeMapas();
  RemoveBots(BotsToRemove(scScena->getContadorDeMapas()));
}

void ManagerBots::RemoveBots(int count) {
  if (count <= 0) return;
  // Capping at the list size lets isActive reject an index past a short list: with 4 bots, a draw
  // of 5 is refused before it is used.
  const int drawn = std::min<int>(kDrawnBots, static_cast<int>(bots.size()));
  auto isActive = [&](int i) { return i < drawn && bots[i] && bots[i]->activeInHierarchy(); };
  int active = 0;
  for (int i = 0; i < drawn; ++i) active += isActive(i) ? 1 : 0;
  if (active < count) {
    // The draw below could never finish: take out what there is.
    LogError("ManagerBots on '", gameObject().name(), "': ", count, " bots to remove but only ", active,
             " of the first ", kDrawnBots, " are active; removing those");
    for (int i = 0; i < drawn; ++i)
      if (isActive(i)) bots[i]->SetActive(false);
    return;
  }
  // The loop ends because at least count active entries were found above and only a hit raises
  // removed. With 6 active and count 2, drawing 4, 4, 1 removes bots 4 and 1.
  for (int removed = 0; removed < count;) {
    const int i = engine().random().Range(0, kDrawnBots);
    if (!isActive(i)) continue;  // already out (or no such entry): draw again
    bots[i]->SetActive(false);
    ++removed;
  }
}

}  // namespace pr
