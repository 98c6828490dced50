/*
 * Passes succeeded children within one tick; a Running child keeps current_ for the next, and an
 * empty entry means failure.
 */
#include "platform/bt/Sequence.h"

#include "platform/bt/BehaviorTree.h"

namespace pr {

TaskStatus Sequence::OnUpdate() {
  while (current_ < children.size()) {
    Task* child = children[current_].Get();
    if (!child) return TaskStatus::Failure;
    const TaskStatus s = tree()->TickTask(*child);
    if (s != TaskStatus::Success) return s;
    ++current_;
  }
  return TaskStatus::Success;
}

}  // namespace pr
