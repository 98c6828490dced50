#pragma once
// The on-screen arrival table: one row per arrival, "3. Leo", under the table's panel.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class PositionsTable : public Component {
 public:
  static constexpr std::string_view kTypeName = "PositionsTable";
  static void Reflect(TypeBuilder<PositionsTable>& t) {
    t.Field("panelPositionsTable", &PositionsTable::panelPositionsTable).Field("fontaux", &PositionsTable::fontaux);
  }
  static void Validate(const PositionsTable& c, Validation& v) {
    if (!c.panelPositionsTable) v.Fail("panelPositionsTable", "is not set");
  }

  static constexpr int kUiLayer = 5;
  static constexpr float kRowHeight = 69.3f;

  Ref<SceneObject> panelPositionsTable;
  std::string fontaux;  // font name of the rows

  // Adds the row of the character `g` (its root) arriving at `posicion`.
  void agregarJugador(SceneObject& g, std::int32_t posicion);
};

// The display name on a character root's "nombre" label; empty (and logged) without one.
std::string DisplayNameOf(const Component& asker, const SceneObject& root);

}  // namespace pr
