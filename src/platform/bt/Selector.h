#pragma once
#include <string_view>

#include "platform/bt/CompositeTask.h"

namespace pr {

// Tries its children one after the other; succeeds as soon as one succeeds, fails when all fail.
class Selector : public CompositeTask {
 public:
  static constexpr std::string_view kTypeName = "Selector";
  static void Reflect(TypeBuilder<Selector>& t) { t.Inherit<CompositeTask>(); }
  TaskStatus OnUpdate() override;
};

}  // namespace pr
