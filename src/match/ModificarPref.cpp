#include "match/ModificarPref.h"

namespace pr {

void ModificarPref::Start() {
  if (prefab.empty()) {
    LogError("ModificarPref.prefab: is not set");
    return;
  }
  // Templates are immutable builders here: the template's own fifth child has no object to
  // activate, so only the copy is made (an unknown template is logged by the engine).
  engine().Instantiate(prefab, Vec3(0.0f), QuatIdentity());
}

}  // namespace pr
