#include "match/ModificarPref.h"

namespace pr {

void ModificarPref::Start() {
  if (prefab.empty()) {
    LogError("ModificarPref.prefab: is not set");
    return;
  }
  // Templates are immutable builders here, so the fifth child is switched on in the copy
  // (an unknown template is logged by the engine).
  SceneObject* copy = engine().Instantiate(prefab, Vec3(0.0f), QuatIdentity());
  if (!copy) return;
  if (copy->children().size() <= kShownChild) {
    LogError("ModificarPref: template '", prefab, "' has ", copy->children().size(),
             " children; child ", kShownChild, " is not there to activate");
    return;
  }
  copy->ChildAt(kShownChild)->SetActive(true);
}

}  // namespace pr
