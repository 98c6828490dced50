/*
 * Looks the match record up by object name at each call and runs its GoScene; if object or
 * component is absent, it logs and changes nothing.
 */
#include "match/CambioScene.h"

#include "match/SeleccionDeScena.h"

namespace pr {

void CambioScene::CambiarScena() {
  SceneObject* holder = engine().FindObject("CambioScena");
  SeleccionDeScena* record = holder ? holder->GetComponent<SeleccionDeScena>() : nullptr;
  if (!record) {
    LogError("CambioScene: no active object 'CambioScena' with a SeleccionDeScena");
    return;
  }
  record->GoScene();
}

}  // namespace pr
