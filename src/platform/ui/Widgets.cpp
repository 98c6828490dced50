/*
 * Applies a player's press or typed value to a widget. A control that is not interactable, enabled
 * and active refuses it; otherwise the new state is stored before the content's actions run, so
 * they read the new value.
 */
#include "platform/ui/Widgets.h"

namespace pr {

namespace {
void RunAll(Engine& e, const std::vector<UiAction>& actions) {
  // Copy: an action may reconfigure the control it came from.
  const std::vector<UiAction> copy = actions;
  for (const auto& a : copy) a.Run(e);
}
}  // namespace

bool Button::Press() {
  if (!interactable || !gameObject().activeInHierarchy() || !enabled()) return false;
  RunAll(engine(), onClick);
  // Copied after onClick has run: listeners those actions add still run in this press, while
  // changes made by a listener wait for the next.
  const auto listeners = listeners_;
  for (const auto& fn : listeners) fn();
  return true;
}

bool Toggle::Press() {
  if (!interactable || !gameObject().activeInHierarchy() || !enabled()) return false;
  isOn = !isOn;
  RunAll(engine(), onValueChanged);
  return true;
}

bool InputField::Type(const std::string& value) {
  if (!interactable || !gameObject().activeInHierarchy() || !enabled()) return false;
  text = value;
  RunAll(engine(), onEndEdit);
  return true;
}

Camera* Camera::Main(Engine& engine) {
  Camera* first = nullptr;
  for (Camera* c : engine.FindObjectsOfType<Camera>()) {
    if (!c->enabled()) continue;
    if (c->isMain) return c;
    if (!first) first = c;
  }
  return first;
}

}  // namespace pr
