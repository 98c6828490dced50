#pragma once
// Base of every behaviour. The Engine calls the hooks below at fixed moments of the frame
// (see docs/frame.md); a type only pays for the per-frame hooks it overrides.
#include <string>
#include <string_view>

#include "platform/core/Log.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"

namespace pr {

class Collider;
class Engine;
struct TypeInfo;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  // Lifecycle hooks.
  virtual void Awake() {}        // created (first time its object is active)
  virtual void OnEnable() {}     // became enabled and active in the hierarchy
  virtual void OnDisable() {}    // stopped being enabled or active (also before destroy)
  virtual void Start() {}        // once, before its first frame
  virtual void Update() {}       // every frame
  virtual void LateUpdate() {}   // after every frame's Update and timed calls
  virtual void FixedUpdate() {}  // every physics step, before the world steps
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnDestroy() {}

  SceneObject& gameObject() const { return *object_; }
  Transform& transform() const { return object_->transform(); }
  Engine& engine() const { return object_->engine(); }
  const TypeInfo& type() const { return *type_; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool e);
  // Enabled and on an object active in the hierarchy.
  bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }

  // Calls the method registered under `method` after `seconds` of simulated time.
  // An unknown name is logged as an error and nothing is scheduled.
  void Invoke(std::string_view method, float seconds);
  void CancelInvoke(std::string_view method);
  void CancelInvoke();
  bool IsInvoking(std::string_view method) const;
  // Runs the routine now up to its first wait; it ends when done or when this component is
  // destroyed.
  void StartRoutine(Routine routine);
  void StopAllRoutines();

  template <typename... Args>
  void Log(const Args&... args) const;
  template <typename... Args>
  void LogWarning(const Args&... args) const;
  template <typename... Args>
  void LogError(const Args&... args) const;

 private:
  friend class SceneObject;
  friend class Engine;

  SceneObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable delivered and not yet matched by OnDisable
  int hookSlot_[3] = {-1, -1, -1};  // index in the Engine's Update / LateUpdate / FixedUpdate lists
  int routineCount_ = 0;
};

}  // namespace pr

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.inl"

namespace pr {
template <typename... Args>
void Component::Log(const Args&... args) const {
  engine().log().Emit(LogLevel::Info, args...);
}
template <typename... Args>
void Component::LogError(const Args&... args) const {
  engine().log().Emit(LogLevel::Error, args...);
}
template <typename... Args>
void Component::LogWarning(const Args&... args) const {
  engine().log().Emit(LogLevel::Warning, args...);
}
}  // namespace pr
