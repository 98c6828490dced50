#include "match/GanarPuntos.h"

#include "match/DatosLocales.h"
#include "match/ProfileKeys.h"
#include "platform/store/Prefs.h"

namespace pr {

void GanarPuntos::Start() {
  // The cache may lag the store (no profile display since the last award, or none at all
  // in this run); starting from it would write an older total back over earlier awards.
  auto& cache = DatosLocales::Statics(engine());
  cache.ScorePartidaGanada = engine().prefs().GetInt(kKeyScorePartidaGanada);
  puntos = cache.ScorePartidaGanada;
}

void GanarPuntos::SavePuntos(std::int32_t puntosGanados) {
  // An increment, not the running total: another process on the same profile may have
  // awarded since this rig started. The total follows the store.
  puntos = DatosLocales::AddScorePartidaGanada(engine(), puntosGanados);
}

}  // namespace pr
