#pragma once
#include <string_view>

#include "platform/bt/CompositeTask.h"

namespace pr {

// Runs its children one after the other; fails as soon as one fails, succeeds when all have.
class Sequence : public CompositeTask {
 public:
  static constexpr std::string_view kTypeName = "Sequence";
  static void Reflect(TypeBuilder<Sequence>& t) { t.Inherit<CompositeTask>(); }
  TaskStatus OnUpdate() override;
};

}  // namespace pr
