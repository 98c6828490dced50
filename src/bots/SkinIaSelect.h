#pragma once
// Dresses a character with one random look of its own, once before the first frame.
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace pr {

class SkinIaSelect : public Component {
 public:
  static constexpr std::string_view kTypeName = "SkinIaSelect";
  static void Reflect(TypeBuilder<SkinIaSelect>& t) { t.Field("skins", &SkinIaSelect::skins); }
  static void Validate(const SkinIaSelect& c, Validation& v);

  std::vector<Ref<SceneObject>> skins;  // alternative looks, children that start inactive

  void Start() override;
};

}  // namespace pr
