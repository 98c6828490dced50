#pragma once
// Shows the player's stored display name on the rig's name label when the rig comes up, so
// offline arrivals read the player's name. With no name stored the label shows the cache's
// initial name.
#include "platform/core/Component.h"
#include "platform/ui/Widgets.h"

namespace pr {

class PlayerNameLabel : public Component {
 public:
  static constexpr std::string_view kTypeName = "PlayerNameLabel";
  static void Reflect(TypeBuilder<PlayerNameLabel>& t) { t.Field("label", &PlayerNameLabel::label); }
  static void Validate(const PlayerNameLabel& c, Validation& v) {
    if (!c.label) v.Fail("label", "is not set");
  }

  Ref<TextMesh> label;

  void Awake() override;
};

}  // namespace pr
