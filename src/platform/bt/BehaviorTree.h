#pragma once
// Runs one task tree on its object: starts the root task on the first frame after the
// scene's start step (so every Start has run), ticks it every frame while it reports
// Running, and ends it when it succeeds or fails (or starts it again when
// `restartWhenComplete`). Holds the named variables the tasks' shared fields refer to.
//
// In content:
//   { "type": "BehaviorTree", "task": {"ref": "bot", "component": "IARun"},
//     "variables": { "tiempoRagdoll": 2, "RutaA": [{"ref": "wp0"}, {"ref": "wp1"}] } }
// Without "task" the tree runs the first task component on its own object.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bt/SharedVariables.h"
#include "platform/bt/Task.h"
#include "platform/bt/TaskStatus.h"
#include "platform/core/Component.h"

namespace pr {

// The named variables of a tree. In content, an object whose members are numbers (floats),
// references (transforms) or lists of references (lists of transforms).
struct BtVariables {
  std::map<std::string, BtVariable, std::less<>> items;
};

template <>
struct FieldTraits<BtVariables> {
  static std::string Name() { return "table of variables"; }
  static bool Read(const Value& v, BtVariables& out, FieldContext& ctx, std::string& err);
};

class BehaviorTree : public Component {
 public:
  static constexpr std::string_view kTypeName = "BehaviorTree";
  static void Reflect(TypeBuilder<BehaviorTree>& t);
  static void Validate(const BehaviorTree& c, Validation& v);

  Ref<Task> task;                    // the root; empty: the first task on this object
  BtVariables variables;
  bool startWhenEnabled = true;      // start on the first frame; otherwise on EnableBehavior
  bool restartWhenComplete = false;  // run the root again after it succeeded or failed

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

  // Starts the tree (on this frame's tick, or the next frame's when called after it).
  void EnableBehavior();
  // Ends the running tasks (each gets OnEnd) and stops ticking.
  void DisableBehavior();
  // Running while the root runs; else the last result (Inactive before the first run).
  TaskStatus status() const { return status_; }
  Task* root() const;

  // Ticks one task of this tree: starts it if it is not running, then ticks it, and ends it
  // when it finishes. Composite tasks call it for their children.
  TaskStatus TickTask(Task& t);
  // Ends a running task (and, for composites, their running children).
  void EndTask(Task& t);

  const BtVariable* FindVariable(std::string_view name) const;
  BtVariable* FindVariable(std::string_view name);
  void SetVariable(const std::string& name, float value);
  void SetVariable(const std::string& name, Ref<Transform> value);
  void SetVariable(const std::string& name, std::vector<Ref<Transform>> value);

 private:
  bool Prepare();
  bool Collect(Task& t, std::vector<Task*>& path, std::string& error);
  void BindShared(Task& t);
  std::string Where() const;

  TaskStatus status_ = TaskStatus::Inactive;
  bool bindingReported_ = false;  // binding faults are logged on the first run only
  bool wantRun_ = false;
  std::vector<Ref<Task>> tasks_;  // every task of the tree, root first
};

}  // namespace pr
