/*
 * Adds the flight and fall-device components to the type registry in one chained call, so their
 * full class definitions must be included here.
 */
#include "dropplane/DropPlaneTypes.h"

#include "dropplane/ActivarDispositivoCaida.h"
#include "dropplane/AvionScript.h"
#include "dropplane/EliminarCubo.h"
#include "dropplane/InicioVuelo.h"
#include "dropplane/MoverDispositivo.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterDropPlaneTypes(TypeRegistry& r) {
  r.Add<AvionScript>().Add<InicioVuelo>().Add<ActivarDispositivoCaida>().Add<MoverDispositivo>().Add<EliminarCubo>();
}

}  // namespace pr
