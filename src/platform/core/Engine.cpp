/*
 * Drives the frame loop and keeps the lifetime bookkeeping of scene objects, components, timed
 * calls and routines. A registered component sits in the hook lists and pendingStart_, is woken by
 * Wake, started by RunStarts and then reached through RunHook until DestroyNow unregisters it.
 * Callbacks may add or remove things while a list is being walked, so the code swaps lists out,
 * walks by index or leaves null holes instead of erasing. Destroy requests queue up for
 * FlushDestroys, which scene loads run as well. Timed calls and routine resumes share one heap,
 * where a life token drops entries whose owner is gone.
 */
#include "platform/core/Engine.h"

#include <algorithm>
#include <atomic>

#include "platform/core/Component.h"
#include "platform/store/Prefs.h"

namespace pr {

// Each kind counts from 0 on its own, so both slot vectors stay dense. SlotOf calls this once per
// type; the atomic keeps numbers distinct when Engines on different threads meet new types at the
// same moment.
std::size_t engine_detail::NextSlot(SlotKind kind) {
  static std::atomic<std::size_t> next[2];
  return next[static_cast<int>(kind)].fetch_add(1);
}

namespace {
// Due times come from float seconds; a microsecond-scale tolerance keeps "1.0 after 0.9"
// from slipping a frame through rounding.
constexpr double kTimeEpsilon = 1e-5;
}

// The later initialisers read config_, not the parameter, which has been moved from by then. This
// relies on config_ being declared before log_, random_ and prefs_ in the class.
Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      log_(config_.logCapacity),
      random_(config_.seed),
      prefs_(Prefs::Open(config_.profilePath)) {}

Engine::~Engine() {
  // Objects go first: their OnDisable/OnDestroy may still talk to services.
  while (!roots_.empty()) DestroyNow(*roots_.back());
  // Destroying the objects has already stopped their owners' routines; whatever is left has its
  // coroutine frame freed here, while the services still exist.
  for (auto& [id, slot] : routines_) slot.handle.destroy();
  routines_.clear();
  while (!services_.empty()) services_.pop_back();
}

// --- frame loop ---------------------------------------------------------------------------

void Engine::Tick() {
  ++frame_;
  // Multiplying the frame count, rather than adding frameTime each tick, keeps rounding errors
  // from piling up over a long run.
  time_ = static_cast<double>(frame_) * config_.frameTime;
  // Services are walked by index because a service may create another through Service<T>(), and
  // that push_back would invalidate iterators.
  for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->NetworkIn();
  RunStarts();
  // Fixed steps catch up with time_. With the default 1/60 and 1/50, frame 1 (0.0167 s) runs none,
  // frame 2 (0.0333 s) runs the step due at 0.02, and frame 6 (0.1 s) runs the fifth. fixedTime
  // must be positive, or the loop would not end.
  while (static_cast<double>(fixedSteps_ + 1) * config_.fixedTime <= time_ + kTimeEpsilon) {
    ++fixedSteps_;
    inFixedStep_ = true;
    RunHook(kFixedUpdate);
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->PhysicsStep(config_.fixedTime);
    inFixedStep_ = false;
  }
  RunHook(kUpdate);
  RunTimed();
  RunHook(kLateUpdate);
  for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->NetworkOut();
  FlushDestroys();
  if (!pendingScene_.empty()) {
    // The request is taken out before building, so a LoadScene made by the new scene's builder or
    // Awake methods is kept and served at the end of the next frame.
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    BuildScene(name);
  }
}

void Engine::RunFor(double seconds) {
  // Taking the tolerance off the end avoids an extra tick from rounding: at 1/60 per frame,
  // RunFor(1.0) from time 0 stops after 60 ticks.
  const double end = time_ + seconds - kTimeEpsilon;
  while (time_ < end) Tick();
}

bool Engine::RunUntil(const std::function<bool()>& done, double maxSeconds) {
  const double end = time_ + maxSeconds;
  // The condition is tested before the time limit, so a condition met by the last permitted tick
  // still counts as success, and one that already holds costs no tick.
  while (!done()) {
    if (time_ >= end) return false;
    Tick();
  }
  return true;
}

void Engine::RunHook(Hook h) {
  HookList& list = hooks_[h];
  // Index loop over the size at the start: components added during the pass wait for the
  // next one; removed ones leave a null hole that is compacted below.
  const std::size_t n = list.items.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = list.items[i];
    // Components are listed from Register on, so those not yet started are passed over here, as
    // are disabled ones and those on inactive objects.
    if (!c || !c->started_ || !c->enabled_ || !c->object_->activeInHierarchy()) continue;
    switch (h) {
      case kUpdate: c->Update(); break;
      case kLateUpdate: c->LateUpdate(); break;
      case kFixedUpdate: c->FixedUpdate(); break;
      default: break;
    }
  }
  if (list.holes > 0) {
    // Compaction keeps the call order and rewrites each hookSlot_, which Unregister uses as an
    // index: [A, null, B] becomes [A, B] and B's slot goes from 2 to 1.
    std::size_t w = 0;
    for (std::size_t r = 0; r < list.items.size(); ++r) {
      Component* c = list.items[r];
      if (!c) continue;
      c->hookSlot_[h] = static_cast<int>(w);
      list.items[w++] = c;
    }
    list.items.resize(w);
    list.holes = 0;
  }
}

void Engine::RunStarts() {
  // Components parked on inactive objects stay listed; the list is only walked again once
  // something could have made one of them ready (see startsDirty_).
  if (pendingStart_.empty() || !startsDirty_) return;
  // Cleared before any Start runs, so that a component registered or woken from inside a Start
  // sets it again and is not missed next time.
  startsDirty_ = false;
  startBatch_.clear();
  // With the list swapped out, components registered during a Start land in pendingStart_ and wait
  // for the next pass, and those not ready are put back without being visited twice.
  startBatch_.swap(pendingStart_);
  for (std::size_t i = 0; i < startBatch_.size(); ++i) {
    Component* c = startBatch_[i];
    if (!c) continue;
    if (c->awoken_ && c->isActiveAndEnabled() && !c->IsDestroyed()) {
      c->started_ = true;
      c->Start();
    } else {
      pendingStart_.push_back(c);
    }
  }
  startBatch_.clear();
}

// --- components ---------------------------------------------------------------------------

void Engine::Register(Component& c) {
  const TypeInfo& t = *c.type_;
  // The order must match the Hook enum, since the index serves as the hook number below.
  const bool wants[kHookCount] = {t.hasUpdate, t.hasLateUpdate, t.hasFixedUpdate};
  for (int h = 0; h < kHookCount; ++h) {
    if (!wants[h]) continue;
    c.hookSlot_[h] = static_cast<int>(hooks_[h].items.size());
    hooks_[h].items.push_back(&c);
  }
  pendingStart_.push_back(&c);
  startsDirty_ = true;
}

void Engine::Unregister(Component& c) {
  for (int h = 0; h < kHookCount; ++h) {
    if (c.hookSlot_[h] < 0) continue;
    // The entry is nulled, not erased: RunHook may be walking this list, and erasing would shift
    // the slots stored in the other components.
    hooks_[h].items[static_cast<std::size_t>(c.hookSlot_[h])] = nullptr;
    ++hooks_[h].holes;
    c.hookSlot_[h] = -1;
  }
  // A component is listed at most once; searching from the back finds the recently built
  // ones at once, so unloading a scene that never ran a frame is not quadratic.
  auto clear = [&c](std::vector<Component*>& list) {
    auto it = std::find(list.rbegin(), list.rend(), &c);
    if (it == list.rend()) return;
    *it = nullptr;
    // Trailing holes go, or the next search from the back would walk over them all.
    while (!list.empty() && !list.back()) list.pop_back();
  };
  // RunStarts has already taken a started component off the list, so searching for it would be a
  // full walk for nothing.
  if (!c.started_) clear(pendingStart_);
  clear(pendingWake_);
}

void Engine::Wake(Component& c) {
  if (c.awoken_) return;
  // Set before Awake so that a nested Wake returns at once, and RunStarts accepts the component
  // only with this flag.
  c.awoken_ = true;
  startsDirty_ = true;
  c.Awake();
  // Tested after Awake, which may itself have disabled the component or deactivated its object.
  // enabledCalled_ records that OnEnable ran, so DestroyNow calls OnDisable only as its
  // counterpart.
  if (c.enabled_ && c.object_->activeInHierarchy() && !c.enabledCalled_ && !c.IsDestroyed()) {
    c.enabledCalled_ = true;
    c.OnEnable();
  }
}

void Engine::EndBuild() {
  if (--buildDepth_ > 0) return;
  // Wake in creation order; waking may create more components (woken at once).
  std::vector<Component*> batch;
  // Only the outermost scope gets here. The list is swapped out because Awake may open further
  // build scopes that fill and drain pendingWake_ themselves.
  batch.swap(pendingWake_);
  for (Component* c : batch)
    if (c && c->object_->activeInHierarchy()) Wake(*c);
}

// --- objects ------------------------------------------------------------------------------

SceneObject& Engine::CreateObject(std::string name, Transform* parent) {
  auto obj = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject& ref = *obj;
  if (parent) {
    SceneObject& p = parent->gameObject();
    ref.parent_ = &p;
    // A child created under an inactive parent starts inactive, which also holds back its
    // components' Awake in EndBuild.
    ref.activeInHierarchy_ = p.activeInHierarchy();
    p.children_.push_back(std::move(obj));
  } else {
    roots_.push_back(std::move(obj));
  }
  return ref;
}

// Hands ownership to the caller without destroying the object; the result is null if it is not in
// its parent's list or among the roots. Erasing in place keeps the siblings' order, which the
// lookups depend on.
std::unique_ptr<SceneObject> Engine::Detach(SceneObject& obj) {
  auto& list = obj.parent_ ? obj.parent_->children_ : roots_;
  // Destroying children goes last-added first: look at the back before searching.
  auto it = !list.empty() && list.back().get() == &obj
                ? std::prev(list.end())
                : std::find_if(list.begin(), list.end(), [&obj](const auto& p) { return p.get() == &obj; });
  if (it == list.end()) return nullptr;
  std::unique_ptr<SceneObject> out = std::move(*it);
  list.erase(it);
  obj.parent_ = nullptr;
  return out;
}

void Engine::Destroy(SceneObject& obj) {
  // The flag makes repeated requests in one frame queue the object once.
  if (obj.destroying_) return;
  obj.destroying_ = true;
  destroyObjects_.emplace_back(&obj);
}

void Engine::Destroy(Component& c) { destroyComponents_.emplace_back(&c); }

// Ends a component's life but does not free it; the caller does that. OnDestroy runs only if Awake
// did. Unregister and StopRoutines come after the callbacks, so a routine started in OnDisable or
// OnDestroy is stopped too.
void Engine::DestroyNow(Component& c) {
  if (c.IsDestroyed()) return;
  if (c.enabledCalled_) {
    c.enabledCalled_ = false;
    c.OnDisable();
  }
  if (c.awoken_) c.OnDestroy();
  Unregister(c);
  StopRoutines(c);
  c.EndLife();
}

void Engine::DestroyNow(SceneObject& obj) {
  if (obj.IsDestroyed()) return;
  // Also makes a Destroy of this object from its own callbacks a no-op.
  obj.destroying_ = true;
  // Children first, deepest last-added first, so a parent's components still exist while
  // its children say goodbye.
  while (!obj.children_.empty()) DestroyNow(*obj.children_.back());
  // The components stay in the vector until the whole object is freed, and the index loop
  // tolerates a callback adding one.
  for (std::size_t i = 0; i < obj.components_.size(); ++i) DestroyNow(*obj.components_[i]);
  obj.EndLife();
  std::unique_ptr<SceneObject> owned = Detach(obj);
  // `owned` frees the object and its components here.
}

void Engine::FlushDestroys() {
  // Callbacks may queue further destroys, so each round works on swapped-out lists and the loop
  // repeats until both queues are empty.
  while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
    std::vector<Ref<Component>> comps;
    comps.swap(destroyComponents_);
    for (auto& r : comps) {
      Component* c = r.Get();
      if (!c) continue;
      DestroyNow(*c);
      SceneObject& owner = *c->object_;
      auto& list = owner.components_;
      list.erase(std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; }));
      ++owner.componentsEpoch_;  // c was freed by the erase: only its owner is touched
    }
    std::vector<Ref<SceneObject>> objs;
    objs.swap(destroyObjects_);
    for (auto& r : objs)
      if (SceneObject* o = r.Get()) DestroyNow(*o);
  }
}

void Engine::Walk(bool activeOnly, const std::function<bool(SceneObject&)>& fn) const {
  // Explicit stack, depth first, children in order. An inactive object's subtree is
  // inactive too, so an active-only walk skips it whole.
  std::vector<SceneObject*> stack;
  // Pushed in reverse so they pop in order: for roots A and B, A is popped first and its children
  // go on top of B, so A's whole subtree comes before B.
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (activeOnly && (!o->activeInHierarchy() || o->IsDestroyed())) continue;
    // Children are pushed only after fn returns, so those it adds to this object are visited too.
    // The stack holds raw pointers, so fn must not free objects directly; the deferred Destroy is
    // fine.
    if (!fn(*o)) return;
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
  }
}

void Engine::ForEachActive(const std::function<bool(SceneObject&)>& fn) const { Walk(true, fn); }

void Engine::ForEachObject(const std::function<void(SceneObject&)>& fn) const {
  Walk(false, [&fn](SceneObject& o) {
    fn(o);
    return true;
  });
}

SceneObject* Engine::FindObject(std::string_view name) const {
  if (name.find('/') != std::string_view::npos) {
    // A path from a root: "Canvas/Panel/Button".
    const std::size_t slash = name.find('/');
    std::string_view head = name.substr(0, slash);
    std::string_view rest = name.substr(slash + 1);
    for (const auto& r : roots_) {
      if (r->name() != head || !r->activeInHierarchy()) continue;
      SceneObject* o = r.get();
      while (o && !rest.empty()) {
        const std::size_t s = rest.find('/');
        // For the last segment s is npos and substr takes all that remains. With
        // "Canvas/Panel/Button", the Canvas root is asked for "Panel", and that child for
        // "Button".
        o = o->FindChild(rest.substr(0, s));
        rest = s == std::string_view::npos ? std::string_view{} : rest.substr(s + 1);
      }
      if (o && o->activeInHierarchy()) return o;
    }
    return nullptr;
  }
  SceneObject* found = nullptr;
  ForEachActive([&](SceneObject& o) {
    if (o.name() != name) return true;
    found = &o;
    return false;
  });
  return found;
}

SceneObject* Engine::FindObjectWithTag(std::string_view tag) const {
  SceneObject* found = nullptr;
  ForEachActive([&](SceneObject& o) {
    if (o.tag() != tag) return true;
    found = &o;
    return false;
  });
  return found;
}

std::vector<SceneObject*> Engine::FindObjectsWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  ForEachActive([&](SceneObject& o) {
    if (o.tag() == tag) out.push_back(&o);
    return true;
  });
  return out;
}

// --- scenes and templates -----------------------------------------------------------------

void Engine::RegisterScene(std::string name, std::function<void(Engine&)> build) {
  // Registering a name again replaces the earlier builder.
  codeScenes_[std::move(name)] = std::move(build);
}

void Engine::RegisterTemplate(std::string name, std::function<SceneObject&(Engine&, Transform*)> build) {
  codeTemplates_[std::move(name)] = std::move(build);
}

// The last request in a frame wins; an empty name means no request, so it cancels a pending one.
void Engine::LoadScene(std::string name) { pendingScene_ = std::move(name); }

// Destroys objects right away, so it must not be called from a callback of an object in the
// current scene.
bool Engine::LoadSceneNow(const std::string& name) {
  FlushDestroys();
  return BuildScene(name);
}

bool Engine::BuildScene(const std::string& name) {
  SceneBuilder builder;
  std::string error;
  if (auto it = codeScenes_.find(name); it != codeScenes_.end()) {
    // A copy, so the builder stays valid even if it registers its own name again while running.
    builder = it->second;
  } else if (sceneSource_) {
    builder = sceneSource_(name, error);
  } else {
    error = "no scene source";
  }
  // Checked before UnloadScene, so a failed load leaves the current scene as it was.
  if (!builder) {
    log_.Error(LogText("cannot load scene '", name, "': ", error));
    return false;
  }
  UnloadScene();
  // Set between unloading and building: OnDestroy methods still see the old name, the builder and
  // Awake methods the new one.
  sceneName_ = name;
  {
    BuildScope scope(*this);
    builder(*this);
  }
  for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->SceneLoaded();
  return true;
}

void Engine::UnloadScene() {
  for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->SceneUnloading();
  // Collected first because DestroyNow erases from roots_.
  std::vector<SceneObject*> doomed;
  for (const auto& r : roots_)
    if (!r->survivesLoads()) doomed.push_back(r.get());
  for (SceneObject* o : doomed) DestroyNow(*o);
  FlushDestroys();
}

SceneObject* Engine::Instantiate(const std::string& templateName, const Vec3& position, const Quat& rotation,
                                 Transform* parent) {
  SceneObject* obj = nullptr;
  std::string error;
  {
    // The scope stays open until the pose is set, so Awake sees the final position. Inside an
    // outer scope, waking waits for that one to close.
    BuildScope scope(*this);
    if (auto it = codeTemplates_.find(templateName); it != codeTemplates_.end())
      obj = &it->second(*this, parent);
    else if (templateSource_)
      obj = templateSource_(*this, templateName, parent, error);
    else
      error = "no template source";
    if (obj) obj->transform().SetPositionAndRotation(position, rotation);
  }
  if (!obj) log_.Error(LogText("cannot instantiate template '", templateName, "': ", error));
  return obj;
}

// --- calls by name, timed calls, routines -------------------------------------------------

bool Engine::Call(Component& target, std::string_view method, std::span<const Arg> args) {
  const MethodInfo* m = target.type().FindMethod(method);
  if (!m) {
    log_.Error(LogText(target.type().name, " on '", target.gameObject().name(), "' has no method '", method, "'"));
    return false;
  }
  std::string error;
  if (!m->call(target, args, error)) {
    log_.Error(LogText(target.type().name, ".", method, ": ", error));
    return false;
  }
  return true;
}

void Engine::Invoke(Component& target, std::string_view method, float seconds) {
  const MethodInfo* m = target.type().FindMethod(method);
  if (!m || !m->params.empty()) {
    log_.Error(LogText(target.type().name, " on '", target.gameObject().name(), "' has no method '", method,
                       "' without arguments to invoke"));
    return;
  }
  // A negative delay counts as zero. The token lets RunTimed tell whether the raw target pointer
  // may still be used.
  timed_.push_back(Timed{time_ + std::max(0.0f, seconds), timedSeq_++, &target, target.LifeToken(), m, 0});
  // The standard heap puts the largest element first; std::greater turns that round, so the
  // earliest due time is in front, and of two calls due at 2.0 the one with the lower seq.
  std::push_heap(timed_.begin(), timed_.end(), std::greater<>{});
}

void Engine::CancelInvoke(const Component& target, std::string_view method) {
  const auto before = timed_.size();
  std::erase_if(timed_, [&](const Timed& t) {
    // Routine resumes have no method and are left alone, even with an empty name.
    return t.method && t.target == &target && (method.empty() || t.method->name == method);
  });
  // Erasing from the middle breaks the heap order, so it is rebuilt if anything was removed.
  if (timed_.size() != before) std::make_heap(timed_.begin(), timed_.end(), std::greater<>{});
}

// Entries of a destroyed target stay queued until due, so expired tokens are ruled out; a new
// component could even sit at the same address.
bool Engine::IsInvoking(const Component& target, std::string_view method) const {
  for (const Timed& t : timed_)
    if (t.method && t.target == &target && !t.token.expired() && (method.empty() || t.method->name == method))
      return true;
  return false;
}

void Engine::RunTimed() {
  // Only what was scheduled before this step runs in it; a call that schedules another at
  // zero delay sees it run on the next frame, never in a loop within this one.
  const std::uint64_t limit = timedSeq_;
  std::vector<Timed> later;
  while (!timed_.empty() && timed_.front().due <= time_ + kTimeEpsilon) {
    std::pop_heap(timed_.begin(), timed_.end(), std::greater<>{});
    // Moved out before the call, which may schedule more and reallocate timed_.
    Timed t = std::move(timed_.back());
    timed_.pop_back();
    // With limit 10, a call numbered 9 that schedules another at zero delay creates number 10,
    // which is set aside and pushed back after the loop.
    if (t.seq >= limit) {
      later.push_back(std::move(t));
      continue;
    }
    if (t.token.expired()) continue;
    if (t.method) {
      std::string error;
      if (!t.method->call(*t.target, {}, error))
        log_.Error(LogText(t.target->type().name, ".", t.method->name, ": ", error));
    } else {
      Resume(t.routine);
    }
  }
  for (auto& t : later) {
    timed_.push_back(std::move(t));
    std::push_heap(timed_.begin(), timed_.end(), std::greater<>{});
  }
}

// Takes over the coroutine and runs its first stretch within this call. The promise gets its
// engine and id before that, since ScheduleResume finds the routine by id.
void Engine::StartRoutine(Component& owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return;
  if (owner.IsDestroyed()) {
    h.destroy();
    return;
  }
  const std::uint64_t id = nextRoutine_++;
  h.promise().engine = this;
  h.promise().id = id;
  routines_.emplace(id, RoutineSlot{h, &owner});
  ++owner.routineCount_;
  Resume(id);
}

void Engine::Resume(std::uint64_t id) {
  auto it = routines_.find(id);
  // A routine stopped while its resume was queued is simply gone; ids are not reused, so an old
  // entry cannot resume another routine.
  if (it == routines_.end()) return;
  // Destroying a coroutine while it executes is undefined behaviour, so StopRoutines only marks a
  // running one and the destroy happens below, once control is back.
  it->second.running = true;
  Routine::Handle h = it->second.handle;
  h.resume();
  // An insertion may rehash the map and invalidate the old iterator. The entry itself is still
  // there, as StopRoutines does not erase running routines.
  it = routines_.find(id);  // the routine may have started others
  it->second.running = false;
  if (h.done() || it->second.stopRequested) {
    h.destroy();
    Component* owner = const_cast<Component*>(it->second.owner);
    --owner->routineCount_;
    routines_.erase(it);
  }
}

void Engine::ScheduleResume(std::uint64_t id, double seconds) {
  auto it = routines_.find(id);
  if (it == routines_.end()) return;
  // A null method marks the entry as a resume. The owner's token is stored, so RunTimed drops it
  // if the owner dies first.
  timed_.push_back(Timed{time_ + std::max(0.0, seconds), timedSeq_++, nullptr, it->second.owner->LifeToken(),
                         nullptr, id});
  std::push_heap(timed_.begin(), timed_.end(), std::greater<>{});
}

void Engine::StopRoutines(const Component& owner) {
  // The count spares most components a walk over every routine in the Engine when they are
  // destroyed.
  if (owner.routineCount_ == 0) return;
  for (auto it = routines_.begin(); it != routines_.end();) {
    if (it->second.owner != &owner) {
      ++it;
      continue;
    }
    if (it->second.running) {
      it->second.stopRequested = true;
      ++it;
      continue;
    }
    it->second.handle.destroy();
    --const_cast<Component&>(owner).routineCount_;
    it = routines_.erase(it);
  }
}

}  // namespace pr
