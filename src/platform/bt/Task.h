#pragma once
// A node of a behaviour tree. Tasks are components: they sit on an object (usually the one
// carrying the tree), so they receive that object's trigger events, can start routines and
// timed calls, and are configured from content like any component. The tree decides when a
// task starts, is ticked and ends; a task never overrides Update for that.
#include <string_view>

#include "platform/bt/TaskStatus.h"
#include "platform/core/Component.h"

namespace pr {

class BehaviorTree;

class Task : public Component {
 public:
  static constexpr std::string_view kTypeName = "Task";

  // Called by the tree when the task begins a run, just before its first tick.
  virtual void OnStart() {}
  // One tick; Running keeps the task active for the next frame.
  virtual TaskStatus OnUpdate() { return TaskStatus::Success; }
  // Called once when the task stops: it finished, or the tree stopped it.
  virtual void OnEnd() {}

  // The tree that runs this task (nullptr before it first ran).
  BehaviorTree* tree() const { return tree_.Get(); }
  bool IsRunning() const { return running_; }
  TaskStatus lastStatus() const { return lastStatus_; }

 private:
  friend class BehaviorTree;
  Ref<BehaviorTree> tree_;
  bool running_ = false;
  TaskStatus lastStatus_ = TaskStatus::Inactive;
};

}  // namespace pr
