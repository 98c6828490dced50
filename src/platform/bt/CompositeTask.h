#pragma once
// Base of the tasks that run child tasks in order (Sequence, Selector).
#include <string_view>
#include <vector>

#include "platform/bt/Task.h"

namespace pr {

class CompositeTask : public Task {
 public:
  static constexpr std::string_view kTypeName = "CompositeTask";
  static void Reflect(TypeBuilder<CompositeTask>& t);
  static void Validate(const CompositeTask& c, Validation& v);

  std::vector<Ref<Task>> children;

  void OnStart() override { current_ = 0; }
  void OnEnd() override;

 protected:
  std::size_t current_ = 0;
};

}  // namespace pr
