/*
 * Adds the race components to the type registry in one chain; RaceClock itself is not in it, while
 * the two clocks derived from it, TimePlay and TimePlayOfline, are.
 */
#include "race/RaceTypes.h"

#include "platform/core/TypeRegistry.h"
#include "race/ManagerPosicionGanador.h"
#include "race/Contador.h"
#include "race/ManagerWinnerOffline.h"
#include "race/PositionsTable.h"
#include "race/ControllerWiner.h"
#include "race/LeaveRoom.h"
#include "race/ManagerWinner.h"
#include "race/TimePlay.h"
#include "race/TimePlayOfline.h"

namespace pr {

void RegisterRaceTypes(TypeRegistry& r) {
  r.Add<TimePlayOfline>().Add<TimePlay>().Add<ManagerWinner>().Add<ControllerWiner>().Add<LeaveRoom>().Add<Contador>().Add<PositionsTable>().Add<ManagerWinnerOffline>().Add<ManagerPosicionGanador>().Add<NameLvl>();
}

}  // namespace pr
