/*
 * Turns a task status into its name; a value outside the four enumerators leaves the switch and
 * gives "?".
 */
#include "platform/bt/TaskStatus.h"

namespace pr {

const char* TaskStatusName(TaskStatus s) {
  switch (s) {
    case TaskStatus::Inactive: return "Inactive";
    case TaskStatus::Running: return "Running";
    case TaskStatus::Success: return "Success";
    case TaskStatus::Failure: return "Failure";
  }
  return "?";
}

}  // namespace pr
