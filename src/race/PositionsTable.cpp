/*
 * Builds the rows of the arrival table: the name is read off the character's own label, and a new
 * text object is put under the panel on each call. Nothing here detects a repeated arrival, so a
 * second call adds a second row.
 */
#include "race/PositionsTable.h"

#include "platform/ui/Widgets.h"

namespace pr {

std::string DisplayNameOf(const Component& asker, const SceneObject& root) {
  const SceneObject* label = root.FindChild("nombre");
  const TextMesh* text = label ? label->GetComponent<TextMesh>() : nullptr;
  if (!text) {
    asker.LogError(asker.type().name, ": character '", root.name(), "' has no \"nombre\" label");
    return {};
  }
  return text->text;
}

void PositionsTable::agregarJugador(SceneObject& g, std::int32_t posicion) {
  // Without a label the name is empty and the row is still added, as "3. ".
  const std::string name = DisplayNameOf(*this, g);
  // Tested before the row is created, so no row is left without a parent.
  if (!panelPositionsTable) {
    LogError("PositionsTable.panelPositionsTable: is not set; no row for place ", posicion);
    return;
  }
  SceneObject& row = engine().CreateObject("Text");
  row.SetLayer(kUiLayer);
  Text& text = row.AddComponent<Text>();
  text.text = std::to_string(posicion) + ". " + name;
  text.font = fontaux;
  text.alignment = "MiddleCenter";
  text.bestFit = true;
  text.sizeDelta = glm::vec2(0.0f, kRowHeight);
  row.transform().SetParent(&panelPositionsTable->transform());  // keeps its world placement
  Log("hola mundo");
  panelPositionsTable->SetActive(true);
}

}  // namespace pr
