#pragma once
// A control's way to another scene: `Load` by name (bound to a button with the scene's
// name as the action's argument).
#include <string>

#include "platform/core/Component.h"

namespace pr {

class SceneButton : public Component {
 public:
  static constexpr std::string_view kTypeName = "SceneButton";
  static void Reflect(TypeBuilder<SceneButton>& t) { t.SceneMethod("Load", &SceneButton::Load); }

  void Load(std::string scene) { engine().LoadScene(std::move(scene)); }
};

}  // namespace pr
