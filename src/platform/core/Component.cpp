/*
 * Keeps OnEnable and OnDisable paired as the enabled flag changes, and forwards timed calls and
 * routines to the engine of the component's object.
 */
#include "platform/core/Component.h"

namespace pr {

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // A component still waiting for Start may now be ready, so RunStarts must walk its list again.
  if (e && object_) object_->engine().startsDirty_ = true;
  // Before Awake no hook fires; Engine::Wake delivers OnEnable afterwards.
  if (!awoken_) return;
  if (e && object_->activeInHierarchy() && !enabledCalled_) {
    enabledCalled_ = true;
    OnEnable();
  } else if (!e && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

void Component::Invoke(std::string_view method, float seconds) { engine().Invoke(*this, method, seconds); }
void Component::CancelInvoke(std::string_view method) { engine().CancelInvoke(*this, method); }
void Component::CancelInvoke() { engine().CancelInvoke(*this, {}); }
bool Component::IsInvoking(std::string_view method) const { return engine().IsInvoking(*this, method); }
void Component::StartRoutine(Routine routine) { engine().StartRoutine(*this, std::move(routine)); }
void Component::StopAllRoutines() { engine().StopRoutines(*this); }

}  // namespace pr
