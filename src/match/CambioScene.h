#pragma once
// A course control's "next": advances the match record on the object "CambioScena".
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class CambioScene : public Component {
 public:
  static constexpr std::string_view kTypeName = "CambioScene";
  static void Reflect(TypeBuilder<CambioScene>& t) { t.Method("CambiarScena", &CambioScene::CambiarScena); }

  void CambiarScena();
};

}  // namespace pr
