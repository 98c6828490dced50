/*
 * Drives a tree of tasks from Update. Enabling only sets wantRun_; the next Update checks the
 * structure and binds shared fields in Prepare, then ticks the root through TickTask. Composites
 * call TickTask for their own children, so control passes down the tree and a status comes back
 * up. TickTask and EndTask both work on a task's running_ flag, which pairs each OnStart with at
 * most one OnEnd. The variables table is filled from content by Read and changed later by
 * SetVariable.
 */
#include "platform/bt/BehaviorTree.h"

#include <algorithm>

#include "platform/bt/CompositeTask.h"

namespace pr {

// The shape of each value picks its kind: 2 becomes a float, a list becomes a list of transforms,
// and an object or null becomes one transform reference. Variables gather in a local table, so a
// failure leaves `out` as it was.
bool FieldTraits<BtVariables>::Read(const Value& v, BtVariables& out, FieldContext& ctx, std::string& err) {
  if (!v.IsObject()) return err = "expected an object of variables, got " + std::string(v.KindName()), false;
  BtVariables vars;
  for (const auto& [name, item] : v.Members()) {
    if (name.empty()) return err = "a variable needs a name", false;
    BtVariable var;
    if (item.IsNumber()) {
      var.kind = BtVariable::Kind::Float;
      var.number = static_cast<float>(item.AsNumber());
    } else if (item.IsArray()) {
      var.kind = BtVariable::Kind::TransformList;
      if (!FieldTraits<std::vector<Ref<Transform>>>::Read(item, var.transforms, ctx, err))
        return err = "variable '" + name + "': " + err, false;
    } else if (item.IsObject() || item.IsNull()) {
      var.kind = BtVariable::Kind::Transform;
      if (!FieldTraits<Ref<Transform>>::Read(item, var.transform, ctx, err))
        return err = "variable '" + name + "': " + err, false;
    } else {
      return err = "variable '" + name + "': expected a number, a reference or a list of references, got " +
                   std::string(item.KindName()),
             false;
    }
    vars.items[name] = std::move(var);
  }
  out = std::move(vars);
  return true;
}

void BehaviorTree::Reflect(TypeBuilder<BehaviorTree>& t) {
  t.Field("task", &BehaviorTree::task)
      .Field("variables", &BehaviorTree::variables)
      .Field("startWhenEnabled", &BehaviorTree::startWhenEnabled)
      .Field("restartWhenComplete", &BehaviorTree::restartWhenComplete)
      .Method("EnableBehavior", &BehaviorTree::EnableBehavior)
      .Method("DisableBehavior", &BehaviorTree::DisableBehavior);
}

void BehaviorTree::Validate(const BehaviorTree& c, Validation& v) {
  if (!c.task && !c.gameObject().GetComponent<Task>())
    v.Fail("task", "no task to run: set it or put a task on the object");
}

void BehaviorTree::OnEnable() {
  if (startWhenEnabled) wantRun_ = true;
}

// DisableBehavior clears wantRun_, so the request is saved first. It is kept only with
// startWhenEnabled; otherwise the tree waits for another EnableBehavior.
void BehaviorTree::OnDisable() {
  const bool want = wantRun_;
  DisableBehavior();
  wantRun_ = want && startWhenEnabled;
}

void BehaviorTree::EnableBehavior() { wantRun_ = true; }

void BehaviorTree::DisableBehavior() {
  wantRun_ = false;
  // Ending the root is enough, since a composite's OnEnd ends its running children in turn.
  if (Task* r = root(); r && r->IsRunning()) EndTask(*r);
  status_ = TaskStatus::Inactive;
}

Task* BehaviorTree::root() const {
  if (Task* t = task.Get()) return t;
  return gameObject().GetComponent<Task>();
}

std::string BehaviorTree::Where() const { return "BehaviorTree on '" + gameObject().Path() + "'"; }

void BehaviorTree::Update() {
  if (!wantRun_) return;
  Task* r = root();
  if (!r) LogError(Where(), ": no task to run");
  // Prepare runs before each start, restarts included, but not while the root is running. A
  // failure drops the request, so the error isn't logged again every frame.
  if (!r || (!r->IsRunning() && !Prepare())) {
    wantRun_ = false;
    status_ = TaskStatus::Failure;
    return;
  }
  status_ = TickTask(*r);
  // With restartWhenComplete the request stays, and the next Update starts the finished root
  // again.
  if (status_ != TaskStatus::Running && !restartWhenComplete) wantRun_ = false;
}

// Walks the tree from the root, refusing what would make ticking loop or share a running
// task between two parents.
bool BehaviorTree::Prepare() {
  Task* r = root();
  tasks_.clear();
  std::vector<Task*> path;
  std::string error;
  if (!Collect(*r, path, error)) {
    LogError(Where(), ": ", error);
    tasks_.clear();
    return false;
  }
  // Binding waits until the whole structure has passed, so a refused tree leaves its tasks
  // unbound.
  for (const Ref<Task>& t : tasks_) BindShared(*t);
  bindingReported_ = true;
  return true;
}

// `path` holds the ancestors of t, tasks_ everything visited so far. An ancestor is in both, so
// the path is searched first: A holding B holding A reports "contains itself", while A listing B
// twice reports "has two parents".
bool BehaviorTree::Collect(Task& t, std::vector<Task*>& path, std::string& error) {
  const std::string name = std::string(t.type().name) + " on '" + t.gameObject().Path() + "'";
  if (std::find(path.begin(), path.end(), &t) != path.end())
    return error = "task " + name + " contains itself", false;
  for (const Ref<Task>& seen : tasks_)
    if (seen.Get() == &t) return error = "task " + name + " has two parents", false;
  tasks_.emplace_back(&t);
  auto* composite = dynamic_cast<CompositeTask*>(&t);
  if (!composite) return true;
  path.push_back(&t);
  for (std::size_t i = 0; i < composite->children.size(); ++i) {
    Task* child = composite->children[i].Get();
    if (!child) return error = name + ": children entry " + std::to_string(i) + " is empty", false;
    if (!Collect(*child, path, error)) return false;
  }
  // Leaves the path before siblings are visited, so it holds ancestors only.
  path.pop_back();
  return true;
}

void BehaviorTree::BindShared(Task& t) {
  t.tree_ = Ref<BehaviorTree>(this);
  SharedBindContext ctx(*this);
  const Value none;
  for (const FieldInfo& f : t.type().fields) {
    // Shared fields are recognised by the prefix of their type name; other fields keep their
    // values. Each setter gets an empty value plus a context that refers to this tree.
    if (!std::string_view(f.typeName).starts_with(kSharedFieldPrefix)) continue;
    std::string error;
    if (!f.set(t, none, ctx, error) && !bindingReported_)
      LogError(Where(), ": ", t.type().name, ".", f.name, ": ", error);
  }
}

TaskStatus BehaviorTree::TickTask(Task& t) {
  // A disabled or inactive task counts as failed without being started, so a Selector moves on to
  // its next child.
  if (!t.isActiveAndEnabled()) return TaskStatus::Failure;
  if (!t.running_) {
    t.tree_ = Ref<BehaviorTree>(this);
    t.running_ = true;
    t.lastStatus_ = TaskStatus::Running;
    t.OnStart();
  }
  TaskStatus s = t.OnUpdate();
  if (s == TaskStatus::Inactive) s = TaskStatus::Failure;  // not a result a task may give
  // EndTask has already called OnEnd in this case, for example after DisableBehavior inside
  // OnUpdate; going on would call it twice.
  if (!t.running_) return t.lastStatus_;                  // ended from inside its own tick
  t.lastStatus_ = s;
  if (s != TaskStatus::Running) {
    // Cleared before OnEnd, so an EndTask call made from inside it returns at once.
    t.running_ = false;
    t.OnEnd();
  }
  return s;
}

void BehaviorTree::EndTask(Task& t) {
  if (!t.running_) return;
  t.running_ = false;
  t.OnEnd();
}

// Gives null for an unknown name. The map's transparent comparison lets a string_view be looked up
// without building a string.
const BtVariable* BehaviorTree::FindVariable(std::string_view name) const {
  auto it = variables.items.find(name);
  return it == variables.items.end() ? nullptr : &it->second;
}

BtVariable* BehaviorTree::FindVariable(std::string_view name) {
  auto it = variables.items.find(name);
  return it == variables.items.end() ? nullptr : &it->second;
}

void BehaviorTree::SetVariable(const std::string& name, float value) {
  BtVariable& v = variables.items[name];
  // Wipes the old contents first, since the name may have held another kind; a former list would
  // otherwise stay beside the number.
  v = BtVariable{};
  v.kind = BtVariable::Kind::Float;
  v.number = value;
}

void BehaviorTree::SetVariable(const std::string& name, Ref<Transform> value) {
  BtVariable& v = variables.items[name];
  v = BtVariable{};
  v.kind = BtVariable::Kind::Transform;
  v.transform = std::move(value);
}

void BehaviorTree::SetVariable(const std::string& name, std::vector<Ref<Transform>> value) {
  BtVariable& v = variables.items[name];
  v = BtVariable{};
  v.kind = BtVariable::Kind::TransformList;
  v.transforms = std::move(value);
}

}  // namespace pr
