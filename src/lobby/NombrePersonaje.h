#pragma once
// The name label of the offline rig: shows this device's player name and faces the main
// camera after every frame.
#include <string_view>

#include "match/ProfileKeys.h"
#include "platform/core/Component.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Widgets.h"

namespace pr {

class NombrePersonaje : public Component {
 public:
  static constexpr std::string_view kTypeName = "NombrePersonaje";
  static void Reflect(TypeBuilder<NombrePersonaje>& t) {
    t.Field("nombre", &NombrePersonaje::nombre).Field("principal", &NombrePersonaje::principal);
  }
  static void Validate(const NombrePersonaje& c, Validation& v) {
    if (!c.nombre)
      v.Fail("nombre", "is not set");
    else if (!c.nombre->GetComponent<TextMesh>())
      v.Fail("nombre", "has no TextMesh");
  }

  Ref<SceneObject> nombre;  // carries the TextMesh
  Ref<Camera> principal;    // taken before the first frame

  void Start() override {
    principal = Camera::Main(engine());
    if (TextMesh* label = nombre ? nombre->GetComponent<TextMesh>() : nullptr)
      label->text = engine().prefs().GetString(kKeyNamePlayer);
  }
  void LateUpdate() override {
    if (principal) transform().SetRotation(principal->transform().rotation());
  }
};

}  // namespace pr
