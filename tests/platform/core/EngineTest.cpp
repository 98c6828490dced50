/*
 * Drives the engine through small components that record what happens to them: a test builds
 * objects, moves time on with Tick or RunFor, then compares the record or the engine's log with
 * what it expects. Recorder writes "label.Hook" strings through a raw pointer into a vector owned
 * by the test, which is why such vectors are declared before the engine. Destruction and LoadScene
 * take effect at the end of a frame, so those tests tick between the request and the check. Where
 * frame numbers matter, the frame time is set to 0.1 s in place of the default 1/60 s.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace pr {
namespace {

// Records every hook it receives into a shared trace.
class Recorder : public Component {
 public:
  static constexpr std::string_view kTypeName = "Recorder";
  static void Reflect(TypeBuilder<Recorder>& t) {
    // Invoke and Call find methods by these strings; a method not listed here cannot be reached by
    // name.
    t.Field("label", &Recorder::label).Method("Ping", &Recorder::Ping).Method("Add", &Recorder::Add);
  }
  std::string label = "r";
  // Null means silent: hooks that run before a test sets this pointer leave no entry.
  std::vector<std::string>* trace = nullptr;
  int sum = 0;

  void Note(const std::string& what) {
    if (trace) trace->push_back(label + "." + what);
  }
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void OnDisable() override { Note("OnDisable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Ping() { Note("Ping"); }
  // The float is cut toward zero before it is added, so Add(2, 3.0f) raises sum by 5.
  void Add(int a, float b) { sum += a + static_cast<int>(b); }
};

// Overrides no per-frame hook.
class Quiet : public Component {
 public:
  static constexpr std::string_view kTypeName = "Quiet";
};

TEST(Engine, LifecycleOrderWithinAFrame) {
  std::vector<std::string> trace;  // outlives the engine, which still reports OnDestroy
  Engine e;
  {
    // Awake and OnEnable are held back until this scope closes, so both are in the trace right
    // after the brace and before any tick.
    Engine::BuildScope scope(e);
    auto& r = e.CreateObject("a").AddComponent<Recorder>();
    r.trace = &trace;  // set before Awake thanks to the scope
  }
  EXPECT_EQ(trace, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  trace.clear();
  e.Tick();  // 1/60 s: no fixed step of 1/50 s yet
  EXPECT_EQ(trace, (std::vector<std::string>{"r.Start", "r.Update", "r.LateUpdate"}));
  trace.clear();
  e.Tick();  // 2/60 s >= 1/50 s: one fixed step
  // Start does not come a second time, and the fixed step runs ahead of Update.
  EXPECT_EQ(trace, (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate"}));
}

TEST(Engine, OnlyOverriddenHooksAreListed) {
  // The flags belong to the type, so they can be read without an engine or an instance.
  EXPECT_TRUE(TypeOf<Recorder>().hasUpdate);
  EXPECT_FALSE(TypeOf<Quiet>().hasUpdate);
  EXPECT_FALSE(TypeOf<Quiet>().hasFixedUpdate);
}

TEST(Engine, ActiveFlagsDriveEnableAndSkipUpdates) {
  std::vector<std::string> trace;  // outlives the engine, which still reports OnDestroy
  Engine e;
  SceneObject& parent = e.CreateObject("p");
  SceneObject& child = e.CreateObject("c", &parent.transform());
  // Switched off before the component is added, so Awake has not run when trace is set and no
  // build scope is needed.
  parent.SetActive(false);
  auto& r = child.AddComponent<Recorder>();
  r.trace = &trace;
  EXPECT_TRUE(trace.empty()) << "Awake waits for the first activation";
  e.Tick();
  EXPECT_TRUE(trace.empty());
  // Activating the parent reaches the child at once: Awake and OnEnable run inside this call,
  // without a tick.
  parent.SetActive(true);
  EXPECT_EQ(trace, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  trace.clear();
  r.SetEnabled(false);
  e.Tick();
  // There is no Start here, because the component was disabled before its first frame on an active
  // object.
  EXPECT_EQ(trace, (std::vector<std::string>{"r.OnDisable"}));
  EXPECT_FALSE(child.activeInHierarchy() && r.enabled());
}

TEST(Engine, HierarchyReparentKeepsWorldPose) {
  Engine e;
  SceneObject& a = test::MakeObject(e, "a", Vec3(10, 0, 0));
  a.transform().SetEulerAngles(Vec3(0, 90, 0));
  SceneObject& b = test::MakeObject(e, "b", Vec3(0, 5, 0));
  // The world position is kept although a is turned by 90 degrees and stands at x = 10: b stays at
  // (0, 5, 0), and its local values change instead.
  b.transform().SetParent(&a.transform());
  EXPECT_NEAR(b.transform().position().y, 5.0f, 1e-5);
  EXPECT_NEAR(b.transform().position().x, 0.0f, 1e-5);
  EXPECT_EQ(a.transform().childCount(), 1u);
  EXPECT_EQ(a.transform().GetChild(0), &b.transform());
  // An index past the last child gives null.
  EXPECT_EQ(a.transform().GetChild(1), nullptr);
  EXPECT_EQ(a.transform().Find("b"), &b.transform());
  // Moving a by 10 along x carries b from x = 0 to x = 10; the turn stays the same and adds
  // nothing.
  a.transform().SetPosition(Vec3(20, 0, 0));
  EXPECT_NEAR(b.transform().position().x, 10.0f, 1e-4);
  // A cycle is refused.
  a.transform().SetParent(&b.transform());
  // The refused call leaves a at the top level and logs one error.
  EXPECT_EQ(a.transform().parent(), nullptr);
  EXPECT_EQ(e.log().ErrorCount(), 1u);
}

TEST(Engine, EulerAnglesReadBackInZeroTo360) {
  // Each case gives the angles put in and those that must come back: -90 about z is the same
  // rotation as 270, and the reading uses the range from 0 to 360.
  const struct {
    Vec3 in, out;
  } cases[] = {{{0, 0, 45}, {0, 0, 45}}, {{0, 0, -90}, {0, 0, 270}}, {{10, 20, 30}, {10, 20, 30}}, {{0, 0, 88}, {0, 0, 88}}};
  for (const auto& c : cases) {
    const Vec3 got = EulerFromQuat(QuatFromEuler(c.in));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.out[i], 1e-3) << i;
  }
}

TEST(Engine, LookupsByNameTagTypeAndPath) {
  Engine e;
  SceneObject& a = test::MakeObject(e, "A", Vec3(0), nullptr, "Player");
  SceneObject& b = test::MakeObject(e, "B", Vec3(0), &a.transform(), "Player");
  SceneObject& c = test::MakeObject(e, "C", Vec3(0), nullptr, "Player");
  b.AddComponent<Quiet>();
  EXPECT_EQ(e.FindObject("B"), &b);
  // A slash makes the name a path from parent to child.
  EXPECT_EQ(e.FindObject("A/B"), &b);
  EXPECT_EQ(e.FindObjectsWithTag("Player"), (std::vector<SceneObject*>{&a, &b, &c}));
  EXPECT_EQ(e.FindObjectOfType<Quiet>(), b.GetComponent<Quiet>());
  // B's own flag stays on, but its parent is now off, so lookups by name, tag and type skip both.
  a.SetActive(false);
  EXPECT_EQ(e.FindObject("B"), nullptr) << "inactive objects are not found";
  EXPECT_EQ(e.FindObjectsWithTag("Player"), (std::vector<SceneObject*>{&c}));
  EXPECT_EQ(e.FindObjectOfType<Quiet>(), nullptr);
}

TEST(Engine, DestroyIsDeferredAndRefsEmptyAfterwards) {
  std::vector<std::string> trace;  // outlives the engine, which still reports OnDestroy
  Engine e;
  SceneObject& a = e.CreateObject("a");
  SceneObject& child = e.CreateObject("child", &a.transform());
  auto& r = child.AddComponent<Recorder>();
  r.trace = &trace;
  // A Ref does not keep its target alive; it tests false once the target is gone.
  Ref<SceneObject> ra(a);
  Ref<Recorder> rr(r);
  Ref<Transform> rt(child.transform());
  e.Tick();
  // Only the parent is named, yet its child goes with it, together with the child's components and
  // transform.
  e.Destroy(a);
  EXPECT_TRUE(ra) << "still there until the end of the frame";
  e.Tick();
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rr);
  EXPECT_FALSE(rt);
  EXPECT_EQ(trace.back(), "r.OnDestroy");
  EXPECT_TRUE(e.roots().empty());
}

TEST(Engine, TimedCallsByNameInDueOrder) {
  std::vector<std::string> trace;  // outlives the engine, which still reports OnDestroy
  Engine e;
  auto& r1 = e.CreateObject("a").AddComponent<Recorder>();
  auto& r2 = e.CreateObject("b").AddComponent<Recorder>();
  r1.label = "one";
  r2.label = "two";
  r1.trace = r2.trace = &trace;
  e.Tick();
  trace.clear();
  r2.Invoke("Ping", 0.5f);
  // Expected order: r1's call at 0.25 s comes first although it was scheduled later, then the two
  // at 0.5 s in the order they were made, "two" before "one".
  r1.Invoke("Ping", 0.5f);  // same due time: scheduling order
  r1.Invoke("Ping", 0.25f);
  // An unknown name is reported right here, when the call is scheduled, not when it would fall
  // due.
  r1.Invoke("Nope", 1.0f);
  EXPECT_TRUE(e.log().HasSubstring("has no method 'Nope'"));
  EXPECT_TRUE(r1.IsInvoking("Ping"));
  std::vector<std::string> pings;
  e.RunFor(1.0);
  // The frames run also left Update and other hooks in the trace, so the pings are picked out
  // before comparing.
  for (auto& t : trace)
    if (t.ends_with("Ping")) pings.push_back(t);
  EXPECT_EQ(pings, (std::vector<std::string>{"one.Ping", "two.Ping", "one.Ping"}));
  EXPECT_FALSE(r1.IsInvoking("Ping"));
}

TEST(Engine, TimedCallFiresOnTheFrameItIsDue) {
  EngineConfig cfg;
  cfg.frameTime = 0.1f;
  std::vector<std::string> trace;
  Engine e(cfg);
  auto& r = e.CreateObject("a").AddComponent<Recorder>();
  r.trace = &trace;
  r.Invoke("Ping", 1.0f);
  // Nine frames reach 0.9 s, still too early. As 0.1 has no exact binary form, the next frame must
  // still count as 1.0 s, or the call would come one frame late.
  for (int i = 0; i < 9; ++i) e.Tick();
  EXPECT_TRUE(std::find(trace.begin(), trace.end(), "r.Ping") == trace.end());
  e.Tick();  // t = 1.0 exactly
  EXPECT_FALSE(std::find(trace.begin(), trace.end(), "r.Ping") == trace.end());
}

TEST(Engine, CancelAndDestroyDropTimedCalls) {
  std::vector<std::string> trace;  // outlives the engine, which still reports OnDestroy
  Engine e;
  auto& r = e.CreateObject("a").AddComponent<Recorder>();
  r.trace = &trace;
  r.Invoke("Ping", 0.1f);
  // Cancelling takes the method's name and works on the component it is called on, before the
  // call's time at 0.1 s.
  r.CancelInvoke("Ping");
  auto& r2 = e.CreateObject("b").AddComponent<Recorder>();
  r2.label = "b";
  r2.trace = &trace;
  r2.Invoke("Ping", 0.1f);
  // The call is still pending when its target is destroyed; it must go with the component, or it
  // would later reach an object that is gone.
  e.Destroy(r2.gameObject());
  e.RunFor(0.5);
  EXPECT_TRUE(std::find(trace.begin(), trace.end(), "r.Ping") == trace.end());
  EXPECT_TRUE(std::find(trace.begin(), trace.end(), "b.Ping") == trace.end());
}

TEST(Engine, CallsByNameWithTypedArguments) {
  Engine e;
  auto& r = e.CreateObject("a").AddComponent<Recorder>();
  const Args ok{2, 3.0f};
  EXPECT_TRUE(e.Call(r, "Add", ok));
  EXPECT_EQ(r.sum, 5);
  // Both values are ints; the second is converted for the float parameter, so sum goes from 5 to 5
  // + 1 + 1 = 7.
  const Args widened{1, 1};  // an int where a float is wanted
  EXPECT_TRUE(e.Call(r, "Add", widened));
  EXPECT_EQ(r.sum, 7);
  const Args wrong{std::string("x"), 1.0f};
  EXPECT_FALSE(e.Call(r, "Add", wrong));
  EXPECT_FALSE(e.Call(r, "Missing"));
  // One error for the wrong argument type and one for the unknown name. Neither call ran, so sum
  // is still 7.
  EXPECT_EQ(e.log().ErrorCount(), 2u);
  EXPECT_EQ(r.sum, 7);
}

class Walker : public Component {
 public:
  static constexpr std::string_view kTypeName = "Walker";
  std::vector<std::string> steps;
  // The name is taken by value so that the coroutine keeps its own copy. A reference would point
  // to the caller's temporary, which is gone by the time the routine resumes after its first wait.
  Routine Walk(std::string name, float wait) {
    // Each entry holds the name, the step and the frame: "a1@2" is a's step 1 in frame 2.
    steps.push_back(name + "0@" + std::to_string(engine().frameCount()));
    co_await Seconds(wait);
    steps.push_back(name + "1@" + std::to_string(engine().frameCount()));
    co_await Seconds(wait);
    steps.push_back(name + "2@" + std::to_string(engine().frameCount()));
  }
};

TEST(Engine, RoutinesRunSideBySideAndEndWithTheirComponent) {
  EngineConfig cfg;
  cfg.frameTime = 0.1f;
  Engine e(cfg);
  auto& w = e.CreateObject("w").AddComponent<Walker>();
  w.StartRoutine(w.Walk("a", 0.2f));
  w.StartRoutine(w.Walk("b", 0.3f));
  EXPECT_EQ(w.steps, (std::vector<std::string>{"a0@0", "b0@0"})) << "runs to its first wait at once";
  // With frames of 0.1 s, a wakes in frames 2 and 4 and b in frame 3. b's next wake would be frame
  // 6, past the 0.45 s run here, so it is still waiting when its object is destroyed.
  e.RunFor(0.45);
  EXPECT_EQ(w.steps, (std::vector<std::string>{"a0@0", "b0@0", "a1@2", "b1@3", "a2@4"}));
  Ref<Walker> ref(w);
  e.Destroy(w.gameObject());
  e.RunFor(1.0);
  EXPECT_FALSE(ref);  // b's last step never ran, and nothing crashed
}

TEST(Engine, RandomRangesAndSeeds) {
  // Equal seeds must give equal sequences, which the loop checks draw by draw.
  Random a(7), b(7);
  bool seen[3] = {};
  for (int i = 0; i < 1000; ++i) {
    const int v = a.Range(0, 3);
    ASSERT_EQ(v, b.Range(0, 3));
    ASSERT_GE(v, 0);
    // The upper bound is left out for ints but allowed for floats, as the checks below show.
    ASSERT_LT(v, 3);
    seen[v] = true;
    const float f = a.Range(0.8f, 2.5f);
    // The result is not needed, but b has to draw as often as a, or the next int comparison would
    // be out of step.
    b.Range(0.8f, 2.5f);
    ASSERT_GE(f, 0.8f);
    ASSERT_LE(f, 2.5f);
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
  // A range with equal ends gives that value, for ints as well as floats.
  EXPECT_EQ(a.Range(5, 5), 5);
  EXPECT_EQ(a.Range(2.0f, 2.0f), 2.0f);
}

TEST(Engine, LogFormatsAndStaysBounded) {
  // The log keeps at most three lines; the total and the sink are not bound by this.
  Log log(3);
  std::vector<std::string> sunk;
  log.SetSink([&](LogLevel, std::string_view t) { sunk.emplace_back(t); });
  log.Info(LogText(true, " ", false, " ", 1.5f, " ", 2.0f, " ", 42));
  // Bools are written with a capital letter, and a float without a fraction loses its point: 2.0f
  // reads "2".
  EXPECT_EQ(sunk[0], "True False 1.5 2 42");
  for (int i = 0; i < 10; ++i) log.Info(LogText(i));
  EXPECT_EQ(log.Recent().size(), 3u);
  // After one line and then 0 to 9, the kept ones are 7, 8 and 9, while the total is 1 + 10 = 11.
  EXPECT_EQ(log.Recent().front().text, "7");
  EXPECT_EQ(log.TotalLines(), 11u);
  EXPECT_EQ(sunk.size(), 11u);
  // Kept lines can be cut back to none; counting and the sink go on.
  log.SetCapacity(1);
  ASSERT_EQ(log.Recent().size(), 1u);
  // Lowering the capacity drops the oldest lines and keeps the newest.
  EXPECT_EQ(log.Recent().front().text, "9");
  log.SetCapacity(0);
  log.Error("late");
  EXPECT_TRUE(log.Recent().empty());
  EXPECT_EQ(log.ErrorCount(), 1u);
  EXPECT_EQ(sunk.back(), "late");
  // Lines made of values read the same when none is kept, also for a sink that logs.
  log.SetSink([&](LogLevel, std::string_view t) {
    sunk.emplace_back(t);
    // The sink logs again while its own line is being delivered, so the inner line must not
    // disturb the outer one. The inner text differs from "outer 1", which ends the recursion.
    if (t == "outer 1") log.Emit(LogLevel::Info, "inner ", 2);
  });
  log.Emit(LogLevel::Info, "outer ", 1);
  log.Emit(LogLevel::Error, "a long line of ", 3, " values, ", true, " and ", Vec3(1, 2, 3));
  ASSERT_GE(sunk.size(), 3u);
  EXPECT_EQ(sunk[sunk.size() - 3], "outer 1");
  EXPECT_EQ(sunk[sunk.size() - 2], "inner 2");
  EXPECT_EQ(sunk.back(), "a long line of 3 values, True and (1, 2, 3)");
  EXPECT_EQ(log.ErrorCount(), 2u);
  // The 11 lines from before, plus "late", the outer line, the inner line and the long line, make
  // 15.
  EXPECT_EQ(log.TotalLines(), 15u);
}

TEST(Engine, SceneLoadsReplaceAllButSurvivors) {
  Engine e;
  e.RegisterScene("One", [](Engine& en) { en.CreateObject("inOne"); });
  e.RegisterScene("Two", [](Engine& en) { en.CreateObject("inTwo"); });
  // This form loads at once, while LoadScene below only makes a request for the end of the frame.
  ASSERT_TRUE(e.LoadSceneNow("One"));
  e.CreateObject("keeper").DontDestroyOnLoad();
  e.LoadScene("Two");
  EXPECT_NE(e.FindObject("inOne"), nullptr) << "loads at the end of the frame";
  e.Tick();
  EXPECT_EQ(e.FindObject("inOne"), nullptr);
  EXPECT_NE(e.FindObject("inTwo"), nullptr);
  EXPECT_NE(e.FindObject("keeper"), nullptr);
  EXPECT_EQ(e.sceneName(), "Two");
  e.LoadScene("Missing");
  // The request for an unknown scene is handled in this tick; the current scene's name must
  // survive it.
  e.Tick();
  EXPECT_EQ(e.sceneName(), "Two") << "an unknown scene leaves the current one";
  EXPECT_TRUE(e.log().HasSubstring("cannot load scene 'Missing'"));
}

TEST(Engine, TemplatesInstantiateAtAPoseUnderAParent) {
  std::vector<std::string> trace;  // outlives the engine, which still reports OnDestroy
  Engine e;
  e.RegisterTemplate("Thing", [&](Engine& en, Transform* parent) -> SceneObject& {
    SceneObject& o = en.CreateObject("Thing", parent);
    auto& r = o.AddComponent<Recorder>();
    r.trace = &trace;  // before Awake: instantiation is a build scope
    return o;
  });
  SceneObject& holder = test::MakeObject(e, "holder", Vec3(1, 0, 0));
  // The position is given in world space: under a holder at x = 1, a world x of 5 becomes a local
  // x of 4.
  SceneObject* t = e.Instantiate("Thing", Vec3(5, 1, 0), QuatIdentity(), &holder.transform());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->transform().parent(), &holder.transform());
  EXPECT_NEAR(t->transform().position().x, 5.0f, 1e-5);
  EXPECT_NEAR(t->transform().localPosition().x, 4.0f, 1e-5);
  EXPECT_EQ(trace.front(), "r.Awake");
  // An unknown template gives null and one logged error.
  EXPECT_EQ(e.Instantiate("Nope", Vec3(0), QuatIdentity()), nullptr);
  EXPECT_EQ(e.log().ErrorCount(), 1u);
}

TEST(Engine, StaticsArePerEngine) {
  // The type itself is the key: the first use in an engine makes a fresh object with its default
  // values, so b still reads 0 after a was set to 3.
  struct Shared {
    int numCharacter = 0;
  };
  Engine a, b;
  a.Statics<Shared>().numCharacter = 3;
  EXPECT_EQ(b.Statics<Shared>().numCharacter, 0);
  EXPECT_EQ(a.Statics<Shared>().numCharacter, 3);
}

struct CountingService : EngineService {
  explicit CountingService(Engine&) {}
  int frames = 0;
  // Runs once per Tick, so frames counts the ticks of the engine that owns the service.
  void NetworkIn() override { ++frames; }
};
struct OtherService : EngineService {
  explicit OtherService(Engine&) {}
};

TEST(Engine, ServicesArePerEngineAndMadeOnce) {
  Engine a, b;
  // FindService only looks and gives null when nothing was made yet; Service makes the object on
  // first use and returns the same one afterwards.
  EXPECT_EQ(a.FindService<CountingService>(), nullptr);
  CountingService& s = a.Service<CountingService>();
  EXPECT_EQ(&a.Service<CountingService>(), &s);
  EXPECT_EQ(a.FindService<CountingService>(), &s);
  EXPECT_EQ(a.FindService<OtherService>(), nullptr);
  EXPECT_EQ(b.FindService<CountingService>(), nullptr);
  EXPECT_NE(&b.Service<CountingService>(), &s);
  a.Tick();
  a.Tick();
  EXPECT_EQ(s.frames, 2);
  // This engine was never ticked, so its own service has counted nothing.
  EXPECT_EQ(b.Service<CountingService>().frames, 0);
}

struct BaseKind : Component {
  static constexpr std::string_view kTypeName = "BaseKind";
};
struct DerivedKind : BaseKind {
  static constexpr std::string_view kTypeName = "DerivedKind";
};
struct OtherKind : Component {
  static constexpr std::string_view kTypeName = "OtherKind";
};

// Lookups by type answer "is a" through base classes, the same on every call (the answer
// is remembered per type after the first).
TEST(Engine, ComponentLookupsByTypeFollowBaseClasses) {
  Engine e;
  SceneObject& o = e.CreateObject("o");
  // This unrelated component comes first, so the lookups have to pass over it. DerivedKind is
  // added before BaseKind, which makes d the first match for both types.
  o.AddComponent<OtherKind>();
  auto& d = o.AddComponent<DerivedKind>();
  auto& b = o.AddComponent<BaseKind>();
  SceneObject& plain = e.CreateObject("plain");
  plain.AddComponent<OtherKind>();
  // The second round repeats the questions once the answers are remembered, and must get the same
  // results.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(o.GetComponent<BaseKind>(), &d);
    EXPECT_EQ(o.GetComponent<DerivedKind>(), &d);
    EXPECT_EQ(o.GetComponents<BaseKind>(), (std::vector<BaseKind*>{&d, &b}));
    EXPECT_EQ(o.GetComponents<DerivedKind>(), (std::vector<DerivedKind*>{&d}));
    EXPECT_EQ(plain.GetComponent<BaseKind>(), nullptr);
    EXPECT_EQ(plain.GetComponent<DerivedKind>(), nullptr);
    EXPECT_NE(plain.GetComponent<Component>(), nullptr);
    EXPECT_EQ(e.FindObjectOfType<DerivedKind>(), &d);
  }
  // Just this component goes, not its object. The lookup for the base type then has to move on to
  // b instead of returning the destroyed d.
  e.Destroy(d);
  e.Tick();
  EXPECT_EQ(o.GetComponent<BaseKind>(), &b);
  EXPECT_EQ(o.GetComponent<DerivedKind>(), nullptr);
}

struct Spawner : Component {
  static constexpr std::string_view kTypeName = "Spawner";
  std::vector<std::string>* trace = nullptr;
  bool done = false;
  void Update() override {
    // Without this guard each frame would add another Recorder.
    if (done) return;
    done = true;
    auto& r = gameObject().AddComponent<Recorder>();
    r.label = "late";
    r.trace = trace;
  }
};

TEST(Engine, ComponentAddedDuringUpdateStartsNextFrame) {
  std::vector<std::string> trace;  // outlives the engine, which still reports OnDestroy
  Engine e;
  e.CreateObject("s").AddComponent<Spawner>().trace = &trace;
  e.Tick();
  // A component added in the middle of the update pass takes no part in it: its Update must not
  // run in the same frame.
  EXPECT_TRUE(std::find(trace.begin(), trace.end(), "late.Update") == trace.end());
  e.Tick();
  EXPECT_FALSE(std::find(trace.begin(), trace.end(), "late.Start") == trace.end());
  EXPECT_FALSE(std::find(trace.begin(), trace.end(), "late.Update") == trace.end());
}

// A component that cannot start yet is parked; after idle frames, whatever makes it ready
// (its object activated, itself enabled, a move under an active parent) starts it on the
// next frame.
TEST(Engine, ParkedComponentStartsOnceReady) {
  // park makes the component unable to start, ready removes that obstacle. Plain function pointers
  // suffice because the lambdas capture nothing.
  struct Case {
    const char* name;
    void (*park)(SceneObject& holder, SceneObject& child, Recorder& r);
    void (*ready)(SceneObject& holder, SceneObject& child, Recorder& r);
  };
  // In the third case the holder is switched off, and the child becomes ready by moving to the top
  // level, out from under it.
  const Case cases[] = {
      {"object activated", [](SceneObject&, SceneObject& c, Recorder&) { c.SetActive(false); },
       [](SceneObject&, SceneObject& c, Recorder&) { c.SetActive(true); }},
      {"component enabled", [](SceneObject&, SceneObject&, Recorder& r) { r.SetEnabled(false); },
       [](SceneObject&, SceneObject&, Recorder& r) { r.SetEnabled(true); }},
      {"moved under an active parent", [](SceneObject& h, SceneObject&, Recorder&) { h.SetActive(false); },
       [](SceneObject&, SceneObject& c, Recorder&) { c.transform().SetParent(nullptr, true); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> trace;
    Engine e;
    SceneObject& holder = e.CreateObject("holder");
    SceneObject& child = e.CreateObject("child", &holder.transform());
    auto& r = child.AddComponent<Recorder>();
    r.trace = &trace;
    // Parking comes before the first tick, so Start is still due when the idle frames begin.
    k.park(holder, child, r);
    // Gives the idle frames a component that does run. Its trace stays null, so it adds nothing to
    // the one being checked.
    e.CreateObject("other").AddComponent<Recorder>();
    for (int i = 0; i < 5; ++i) e.Tick();
    EXPECT_TRUE(std::find(trace.begin(), trace.end(), "r.Start") == trace.end());
    k.ready(holder, child, r);
    // Cleared after ready, because enabling may itself leave entries; what follows is from the
    // next frame alone.
    trace.clear();
    e.Tick();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "r.Start");
    // Start must come once only, and the last check shows that the same frame goes on through
    // LateUpdate.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "r.Start"), 1);
    EXPECT_EQ(trace.back(), "r.LateUpdate");
  }
}

}  // namespace
}  // namespace pr
