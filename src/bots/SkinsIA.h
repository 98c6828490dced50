#pragma once
// A bot's match identity: the look and name the match record drew for `IdBot`, so the
// bot looks and is named the same on every course of a match.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/ui/Widgets.h"

namespace pr {

class SeleccionDeScena;

class SkinsIA : public Component {
 public:
  static constexpr std::string_view kTypeName = "SkinsIA";
  static void Reflect(TypeBuilder<SkinsIA>& t) {
    t.Field("IdBot", &SkinsIA::IdBot).Field("skinsIa", &SkinsIA::skinsIa).Field("nombreIA", &SkinsIA::nombreIA);
  }
  static void Validate(const SkinsIA& c, Validation& v);

  static constexpr int kBotCount = 6;    // identities 0..5 held by the match record
  static constexpr int kLookCount = 10;  // look numbers 0..9

  Ref<SeleccionDeScena> scScena;         // the match record, found before the first frame
  std::int32_t IdBot = 0;
  std::vector<Ref<SceneObject>> skinsIa;  // alternative looks, children that start inactive
  Ref<TextMesh> nombreIA;                 // the rig's "nombre" label

  void Start() override;

};

}  // namespace pr
