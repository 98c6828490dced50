#include "bots/SkinsIA.h"

#include <string>

namespace pr {

void SkinsIA::Validate(const SkinsIA& c, Validation& v) {
  if (c.IdBot < 0 || c.IdBot >= kBotCount)
    v.Fail("IdBot", "must be 0 to " + std::to_string(kBotCount - 1) + ", got " + std::to_string(c.IdBot));
  if (c.skinsIa.size() < static_cast<std::size_t>(kLookCount))
    v.Fail("skinsIa", "needs a look for every number 0 to " + std::to_string(kLookCount - 1) + ", has " +
                          std::to_string(c.skinsIa.size()));
  for (std::size_t i = 0; i < c.skinsIa.size(); ++i)
    if (!c.skinsIa[i]) v.Fail("skinsIa", "entry " + std::to_string(i) + " is not set");
  if (!c.nombreIA) v.Fail("nombreIA", "is not set");
}

}  // namespace pr
