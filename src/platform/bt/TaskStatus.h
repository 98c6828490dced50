#pragma once
namespace pr {

// What a task reports when the tree ticks it.
enum class TaskStatus {
  Inactive,  // not started in the current run (never returned by a task)
  Running,   // keep ticking me next frame
  Success,   // done, it worked
  Failure,   // done, it did not work
};

const char* TaskStatusName(TaskStatus s);

}  // namespace pr
