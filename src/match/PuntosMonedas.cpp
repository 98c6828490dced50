#include "match/PuntosMonedas.h"

#include "match/DatosLocales.h"
#include "match/ProfileKeys.h"
#include "platform/store/Prefs.h"

namespace pr {

void PuntosMonedas::Start() {
  // Same reason as GanarPuntos: never start from a cache older than the store.
  auto& cache = DatosLocales::Statics(engine());
  cache.Score = engine().prefs().GetInt(kKeyScore);
  monedas = cache.Score;
}

void PuntosMonedas::SaveCoins() { DatosLocales::SaveScore(engine(), monedas); }

}  // namespace pr
