#pragma once
// A connection the navmesh does not have by itself: a gap, a drop, a jump pad. Agents whose
// path runs through it walk straight from `start` to `end` (and back when bidirectional).
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class OffMeshLink : public Component {
 public:
  static constexpr std::string_view kTypeName = "OffMeshLink";
  static void Reflect(TypeBuilder<OffMeshLink>& t);
  static void Validate(const OffMeshLink& c, Validation& v);

  Ref<Transform> start;      // empty: this object
  Ref<Transform> end;
  bool bidirectional = true;
  float radius = 0.0f;       // how far an end may lie from the mesh; 0: the agents' radius
};

}  // namespace pr
