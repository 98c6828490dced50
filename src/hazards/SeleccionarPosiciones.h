#pragma once
// On a hammer's hitting collider (tagged "MazoGolpe"): the world axes a hit pushes along.
// The side of an x push comes from the rotation of this object's parent.
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class SeleccionarPosiciones : public Component {
 public:
  static constexpr std::string_view kTypeName = "SeleccionarPosiciones";
  static void Reflect(TypeBuilder<SeleccionarPosiciones>& t) {
    t.Field("x", &SeleccionarPosiciones::x).Field("y", &SeleccionarPosiciones::y).Field("z", &SeleccionarPosiciones::z);
  }
  static void Validate(const SeleccionarPosiciones& c, Validation& v);

  bool x = false;
  bool y = false;
  bool z = false;
};

}  // namespace pr
