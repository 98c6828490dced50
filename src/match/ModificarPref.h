#pragma once
// Creates one copy of a template in the scene when it starts and shows its fifth child.
#include <string>
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class ModificarPref : public Component {
 public:
  static constexpr std::string_view kTypeName = "ModificarPref";
  static void Reflect(TypeBuilder<ModificarPref>& t) { t.Field("prefab", &ModificarPref::prefab); }
  static void Validate(const ModificarPref& c, Validation& v) {
    if (c.prefab.empty())
      v.Fail("prefab", "is not set");
    else
      v.NeedTemplate("prefab", c.prefab);
  }

  static constexpr std::size_t kShownChild = 4;

  std::string prefab;  // template name

  void Start() override;
};

}  // namespace pr
