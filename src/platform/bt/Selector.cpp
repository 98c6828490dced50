/*
 * Passes failed or empty children within one tick; a Running child keeps current_, so the next
 * tick resumes there.
 */
#include "platform/bt/Selector.h"

#include "platform/bt/BehaviorTree.h"

namespace pr {

TaskStatus Selector::OnUpdate() {
  while (current_ < children.size()) {
    Task* child = children[current_].Get();
    const TaskStatus s = child ? tree()->TickTask(*child) : TaskStatus::Failure;
    if (s != TaskStatus::Failure) return s;
    ++current_;
  }
  return TaskStatus::Failure;
}

}  // namespace pr
