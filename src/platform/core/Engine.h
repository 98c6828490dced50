#pragma once
// One device running the game. Owns the scene objects, the clock, the timed calls and
// routines, the random generator, the log, the profile store and the per-device services;
// nothing is global, so several Engines run side by side in one process.
//
// One frame (Tick), in order:
//   1. network in            (services' NetworkIn)
//   2. start                 (Start of components created since the last frame)
//   3. physics               (zero or more fixed steps: FixedUpdate, services' PhysicsStep,
//                             which steps the world and delivers trigger events)
//   4. Update
//   5. timed calls and routines whose time has come, in due order (ties: scheduling order)
//   6. LateUpdate
//   7. network out           (services' NetworkOut)
//   8. end of frame          (deferred destroys, then a requested scene load)
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/Arg.h"
#include "platform/core/EngineService.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"

namespace pr {

class Component;
class Prefs;
struct MethodInfo;

struct EngineConfig {
  std::uint64_t seed = 1;
  float frameTime = 1.0f / 60.0f;
  float fixedTime = 1.0f / 50.0f;
  std::string profilePath = ":memory:";  // the SQLite profile; ":memory:" for a throwaway one
  std::size_t logCapacity = 4096;        // log lines kept for inspection
  std::string contentDir;                // where the device's content files live; empty: not known
};

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- frame loop ---------------------------------------------------------------------
  void Tick();
  void RunFor(double seconds);
  // Ticks until `done` returns true or `maxSeconds` have passed; true when done.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds);
  double time() const { return time_; }
  // The frame time, or the fixed step time inside a physics step.
  float deltaTime() const { return inFixedStep_ ? config_.fixedTime : config_.frameTime; }
  float frameTime() const { return config_.frameTime; }
  float fixedDeltaTime() const { return config_.fixedTime; }
  std::uint64_t frameCount() const { return frame_; }
  const EngineConfig& config() const { return config_; }

  // --- objects ------------------------------------------------------------------------
  SceneObject& CreateObject(std::string name, Transform* parent = nullptr);
  // Deferred to the end of the frame. Destroying an object destroys its children.
  void Destroy(SceneObject& obj);
  void Destroy(Component& c);
  const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }

  // While a BuildScope is open, new components wake (Awake, OnEnable) only when the
  // outermost scope closes, so a builder can set their fields first.
  class BuildScope {
   public:
    explicit BuildScope(Engine& e) : e_(e) { ++e_.buildDepth_; }
    ~BuildScope() { e_.EndBuild(); }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

   private:
    Engine& e_;
  };

  // Lookups, in engine order (roots in creation order, depth first). Only objects active in
  // the hierarchy are found.
  SceneObject* FindObject(std::string_view name) const;
  SceneObject* FindObjectWithTag(std::string_view tag) const;
  std::vector<SceneObject*> FindObjectsWithTag(std::string_view tag) const;
  template <typename T>
  T* FindObjectOfType() const;
  template <typename T>
  std::vector<T*> FindObjectsOfType() const;
  // Visits every object, active or not, in engine order.
  void ForEachObject(const std::function<void(SceneObject&)>& fn) const;

  // --- scenes and templates -----------------------------------------------------------
  // A scene source prepares a scene by name (reads and checks its file) and returns its
  // builder, or an empty function with `error` set; the current scene is only unloaded
  // once a builder is in hand.
  using SceneBuilder = std::function<void(Engine&)>;
  using SceneSource = std::function<SceneBuilder(const std::string& name, std::string& error)>;
  using TemplateSource =
      std::function<SceneObject*(Engine&, const std::string& name, Transform* parent, std::string& error)>;
  // Where scenes and templates come from: code-registered ones first, then the source
  // (the content loader).
  void SetSceneSource(SceneSource source) { sceneSource_ = std::move(source); }
  void SetTemplateSource(TemplateSource source) { templateSource_ = std::move(source); }
  void RegisterScene(std::string name, std::function<void(Engine&)> build);
  void RegisterTemplate(std::string name, std::function<SceneObject&(Engine&, Transform* parent)> build);
  // Replaces the current scene at the end of this frame; surviving objects stay.
  void LoadScene(std::string name);
  // Loads at once (between frames: app start-up and tests). False when the name is unknown.
  bool LoadSceneNow(const std::string& name);
  const std::string& sceneName() const { return sceneName_; }
  const std::string& pendingScene() const { return pendingScene_; }
  // Creates a template's objects at a pose, under `parent` (world pose given). nullptr and
  // a logged error when the template is unknown or broken.
  SceneObject* Instantiate(const std::string& templateName, const Vec3& position, const Quat& rotation,
                           Transform* parent = nullptr);

  // --- calls by name, timed calls, routines -------------------------------------------
  // Calls a registered method; an unknown name or unfitting arguments are a logged error.
  bool Call(Component& target, std::string_view method, std::span<const Arg> args = {});
  void Invoke(Component& target, std::string_view method, float seconds);
  void CancelInvoke(const Component& target, std::string_view method);  // empty name: all
  bool IsInvoking(const Component& target, std::string_view method) const;
  void StartRoutine(Component& owner, Routine routine);
  void StopRoutines(const Component& owner);
  std::size_t pendingTimedCalls() const { return timed_.size(); }

  // --- device state -------------------------------------------------------------------
  Log& log() { return log_; }
  Random& random() { return random_; }
  Prefs& prefs() { return *prefs_; }
  // The game's per-device "static" values: one T per Engine, made on first use.
  template <typename T>
  T& Statics();
  template <typename T>
  T& Service();
  template <typename T>
  T* FindService() const;

 private:
  friend class SceneObject;
  friend class Component;
  friend class Transform;
  friend struct Seconds;
  friend struct NextFrame;

  enum Hook { kUpdate, kLateUpdate, kFixedUpdate, kHookCount };
  struct HookList {
    std::vector<Component*> items;
    std::size_t holes = 0;
  };
  struct Timed {
    double due;
    std::uint64_t seq;
    Component* target;            // for a timed call
    std::weak_ptr<char> token;    // the target's (or routine owner's) life
    const MethodInfo* method;     // nullptr: resume routine `routine`
    std::uint64_t routine;
    bool operator>(const Timed& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  struct RoutineSlot {
    Routine::Handle handle;
    const Component* owner;
    bool running = false;
    bool stopRequested = false;
  };

  void EndBuild();
  void Wake(Component& c);
  void Register(Component& c);
  void Unregister(Component& c);
  void RunHook(Hook h);
  void RunStarts();
  void RunTimed();
  void Resume(std::uint64_t routineId);
  void ScheduleResume(std::uint64_t routineId, double seconds);
  void DestroyNow(SceneObject& obj);
  void DestroyNow(Component& c);
  void FlushDestroys();
  void UnloadScene();
  bool BuildScene(const std::string& name);
  std::unique_ptr<SceneObject> Detach(SceneObject& obj);
  void ForEachActive(const std::function<bool(SceneObject&)>& fn) const;
  void Walk(bool activeOnly, const std::function<bool(SceneObject&)>& fn) const;

  EngineConfig config_;
  Log log_;
  Random random_;
  std::unique_ptr<Prefs> prefs_;

  double time_ = 0.0;
  std::uint64_t frame_ = 0;
  std::uint64_t fixedSteps_ = 0;
  bool inFixedStep_ = false;

  std::vector<std::unique_ptr<SceneObject>> roots_;
  HookList hooks_[kHookCount];
  std::vector<Component*> pendingStart_;
  std::vector<Component*> startBatch_;  // RunStarts' scratch, kept for its capacity
  // Set whenever a listed component may have become ready to start (registered, woken,
  // enabled, or its object activated); RunStarts skips the walk while it is clear.
  bool startsDirty_ = false;
  std::vector<Component*> pendingWake_;
  int buildDepth_ = 0;
  std::vector<Ref<SceneObject>> destroyObjects_;
  std::vector<Ref<Component>> destroyComponents_;

  std::vector<Timed> timed_;  // a min-heap on (due, seq)
  std::uint64_t timedSeq_ = 0;
  std::unordered_map<std::uint64_t, RoutineSlot> routines_;
  std::uint64_t nextRoutine_ = 1;

  std::string sceneName_;
  std::string pendingScene_;
  SceneSource sceneSource_;
  TemplateSource templateSource_;
  std::map<std::string, std::function<void(Engine&)>, std::less<>> codeScenes_;
  std::map<std::string, std::function<SceneObject&(Engine&, Transform*)>, std::less<>> codeTemplates_;

  // Indexed by a number per type (engine_detail::SlotOf), so a lookup is one load, not a
  // hash of the type's name: services are looked up many times a frame.
  std::vector<std::shared_ptr<void>> statics_;
  std::vector<std::unique_ptr<EngineService>> services_;  // in creation order
  std::vector<EngineService*> serviceSlots_;
};

namespace engine_detail {
enum class SlotKind { kStatics, kService };
std::size_t NextSlot(SlotKind kind);
template <SlotKind K, typename T>
std::size_t SlotOf() {
  static const std::size_t slot = NextSlot(K);
  return slot;
}
}  // namespace engine_detail

template <typename T>
T& Engine::Statics() {
  const std::size_t i = engine_detail::SlotOf<engine_detail::SlotKind::kStatics, T>();
  if (i >= statics_.size()) statics_.resize(i + 1);
  auto& slot = statics_[i];
  if (!slot) slot = std::make_shared<T>();
  return *static_cast<T*>(slot.get());
}

template <typename T>
T& Engine::Service() {
  const std::size_t i = engine_detail::SlotOf<engine_detail::SlotKind::kService, T>();
  if (i < serviceSlots_.size() && serviceSlots_[i]) return *static_cast<T*>(serviceSlots_[i]);
  auto s = std::make_unique<T>(*this);
  T& ref = *s;
  if (i >= serviceSlots_.size()) serviceSlots_.resize(i + 1, nullptr);
  serviceSlots_[i] = s.get();
  services_.push_back(std::move(s));
  return ref;
}

template <typename T>
T* Engine::FindService() const {
  const std::size_t i = engine_detail::SlotOf<engine_detail::SlotKind::kService, T>();
  return i < serviceSlots_.size() ? static_cast<T*>(serviceSlots_[i]) : nullptr;
}

template <typename T>
T* Engine::FindObjectOfType() const {
  T* found = nullptr;
  ForEachActive([&](SceneObject& o) {
    if (T* c = o.GetComponent<T>()) {
      found = c;
      return false;
    }
    return true;
  });
  return found;
}

template <typename T>
std::vector<T*> Engine::FindObjectsOfType() const {
  std::vector<T*> out;
  ForEachActive([&](SceneObject& o) {
    for (T* c : o.GetComponents<T>()) out.push_back(c);
    return true;
  });
  return out;
}

}  // namespace pr
