/*
 * Gives an offline bot the look and name that the match record holds at index IdBot, and checks
 * that the rig is set up for it. Start leaves a bot with a NetworkBot alone, since EntrarBot sets
 * the same fields there.
 */
#include "bots/SkinsIA.h"

#include <string>

#include "bots/NetworkBot.h"
#include "match/SeleccionDeScena.h"

namespace pr {

void SkinsIA::Validate(const SkinsIA& c, Validation& v) {
  // An online bot's identity is its seat on the course; its look and name come from the room.
  const bool online = c.gameObject().GetComponent<NetworkBot>() != nullptr;
  // Offline, IdBot must be 0 to 5 because it indexes the match record; online it only has to be
  // non-negative, so 6 passes there.
  if (c.IdBot < 0 || (!online && c.IdBot >= kBotCount))
    v.Fail("IdBot", "must be 0 to " + std::to_string(kBotCount - 1) + ", got " + std::to_string(c.IdBot));
  if (c.skinsIa.size() < static_cast<std::size_t>(kLookCount))
    v.Fail("skinsIa", "needs a look for every number 0 to " + std::to_string(kLookCount - 1) + ", has " +
                          std::to_string(c.skinsIa.size()));
  for (std::size_t i = 0; i < c.skinsIa.size(); ++i)
    if (!c.skinsIa[i]) v.Fail("skinsIa", "entry " + std::to_string(i) + " is not set");
  if (!c.nombreIA) v.Fail("nombreIA", "is not set");
}

void SkinsIA::Start() {
  if (gameObject().GetComponent<NetworkBot>()) return;  // dressed and named by the room's master
  scScena = engine().FindObjectOfType<SeleccionDeScena>();
  if (!scScena) {
    LogError("SkinsIA on '", gameObject().name(), "': no match record in the scene; bot ", IdBot, " keeps its look");
    return;
  }
  // The record maps a bot to a look number, which in turn indexes this rig's looks: with IdBot 2
  // and numSkinIA[2] equal to 7, skinsIa[7] is activated. Nothing is switched off, so the looks
  // must start inactive.
  const auto& looks = scScena->numSkinIA;
  if (IdBot < 0 || static_cast<std::size_t>(IdBot) >= looks.size()) {
    LogError("SkinsIA on '", gameObject().name(), "': IdBot ", IdBot, " has no look in the match record");
  } else {
    const int look = looks[IdBot];
    if (look < 0 || static_cast<std::size_t>(look) >= skinsIa.size() || !skinsIa[look])
      LogError("SkinsIA on '", gameObject().name(), "': no look numbered ", look, " for bot ", IdBot);
    else
      skinsIa[look]->SetActive(true);
  }
  // Handled apart from the look, so a bot whose look is missing still gets its name.
  const auto& names = scScena->nombresGuardaPartida;
  if (IdBot < 0 || static_cast<std::size_t>(IdBot) >= names.size()) {
    LogError("SkinsIA on '", gameObject().name(), "': IdBot ", IdBot, " has no name in the match record");
  } else if (!nombreIA) {
    LogError("SkinsIA on '", gameObject().name(), "': no name label for bot ", IdBot);
  } else {
    nombreIA->text = names[IdBot];
  }
}

}  // namespace pr
