/*
 * Adds the widget, camera, audio listener and scene button components to the type registry,
 * through which control actions are bound.
 */
#include "platform/ui/UiTypes.h"

#include "platform/core/TypeRegistry.h"
#include "platform/ui/SceneButton.h"
#include "platform/ui/Widgets.h"

namespace pr {

void RegisterUiTypes(TypeRegistry& r) {
  r.Add<Text>().Add<TextMesh>().Add<Button>().Add<Toggle>().Add<Image>().Add<InputField>().Add<UiRect>().Add<Camera>().Add<AudioListener>().Add<SceneButton>();
}

}  // namespace pr
