/*
 * Holds the child list for composite tasks and ends leftover children along with their parent.
 */
#include "platform/bt/CompositeTask.h"

#include "platform/bt/BehaviorTree.h"

namespace pr {

void CompositeTask::Reflect(TypeBuilder<CompositeTask>& t) { t.Field("children", &CompositeTask::children); }

void CompositeTask::Validate(const CompositeTask& c, Validation& v) {
  for (std::size_t i = 0; i < c.children.size(); ++i) {
    const Task* child = c.children[i].Get();
    if (!child)
      v.Fail("children", "entry " + std::to_string(i) + " is empty");
    else if (child == &c)
      v.Fail("children", "entry " + std::to_string(i) + " is the task itself");
  }
}

// A composite ended midway may still have a running child. EndTask calls that child's OnEnd, so
// nested composites unwind level by level.
void CompositeTask::OnEnd() {
  BehaviorTree* t = tree();
  if (!t) return;
  for (const Ref<Task>& c : children)
    if (Task* child = c.Get(); child && child->IsRunning()) t->EndTask(*child);
}

}  // namespace pr
