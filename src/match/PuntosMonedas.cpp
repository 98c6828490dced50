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
  saved_ = monedas;
}

void PuntosMonedas::SaveCoins() {
  // The pickups since the last save go in as an increment (another process may raise the
  // same score); the count follows the store.
  monedas = DatosLocales::AddScore(engine(), monedas - saved_);
  saved_ = monedas;
}

}  // namespace pr
