#include "platform/core/Routine.h"

#include "platform/core/Engine.h"

namespace pr {

void Seconds::await_suspend(Routine::Handle h) const {
  h.promise().engine->ScheduleResume(h.promise().id, seconds);
}

void NextFrame::await_suspend(Routine::Handle h) const {
  // Any positive wait is due at the next frame's timed-call step.
  h.promise().engine->ScheduleResume(h.promise().id, 1e-6);
}

}  // namespace pr
