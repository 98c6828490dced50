/*
 * Resets the surviving match record if one is found, then loads the home scene whether or not it
 * was.
 */
#include "match/LeaveRoomOffline.h"

#include "match/SeleccionDeScena.h"

namespace pr {

void LeaveRoomOffline::CargarEscena() {
  if (SeleccionDeScena* record = engine().FindObjectOfType<SeleccionDeScena>())
    record->reinicio();
  else
    LogError("LeaveRoomOffline: no SeleccionDeScena in the scene; nothing to reset");
  engine().LoadScene("InicioPedestal2");
}

}  // namespace pr
