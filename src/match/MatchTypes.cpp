/*
 * Adds the match component types to the registry in one chained call under their own type names; a
 * new match component has to join this chain before content can use it.
 */
#include "match/MatchTypes.h"

#include "match/CambioScene.h"
#include "match/DatosLocales.h"
#include "match/GanarPuntos.h"
#include "match/LeaveRoomOffline.h"
#include "match/ModificarPref.h"
#include "match/PlayerNameLabel.h"
#include "match/PuntosMonedas.h"
#include "match/SeleccionDeScena.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterMatchTypes(TypeRegistry& r) {
  r.Add<SeleccionDeScena>()
      .Add<CambioScene>()
      .Add<LeaveRoomOffline>()
      .Add<DatosLocales>()
      .Add<GanarPuntos>()
      .Add<PuntosMonedas>()
      .Add<ModificarPref>()
      .Add<PlayerNameLabel>();
}

}  // namespace pr
