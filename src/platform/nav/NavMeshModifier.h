#pragma once
// Keeps the colliders of its object (and of the objects below it) out of the navmesh, e.g.
// a moving platform's collider or a wall the bots must not see as floor.
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class NavMeshModifier : public Component {
 public:
  static constexpr std::string_view kTypeName = "NavMeshModifier";
  static void Reflect(TypeBuilder<NavMeshModifier>& t) { t.Field("ignoreFromBuild", &NavMeshModifier::ignoreFromBuild); }

  bool ignoreFromBuild = true;
};

}  // namespace pr
