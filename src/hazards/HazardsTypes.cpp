/*
 * Registers the hazard components with the given registry in one chained expression, each Add
 * being called on the result of the one before. A new component needs its header included above
 * and its own Add in the chain.
 */
#include "hazards/HazardsTypes.h"

#include "hazards/Balansa.h"
#include "hazards/Deslisarse.h"
#include "hazards/FloordFalse.h"
#include "hazards/LanzarPersonaje.h"
#include "hazards/ManagerMonedas.h"
#include "hazards/ManagerObstaculos.h"
#include "hazards/MovimientoObstaculos.h"
#include "hazards/ObtenerMonedas.h"
#include "hazards/SeleccionarPosiciones.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterHazardsTypes(TypeRegistry& r) {
  r.Add<SeleccionarPosiciones>()
      .Add<LanzarPersonaje>()
      .Add<Deslisarse>()
      .Add<FloordFalse>()
      .Add<Balansa>()
      .Add<ManagerObstaculos>()
      .Add<MovimientoObstaculos>()
      .Add<ManagerMonedas>()
      .Add<ObtenerMonedas>();
}

}  // namespace pr
