/*
 * Runs behaviour trees in a real Engine and checks what they do to their tasks. A ScriptTask plays
 * back fixed results and writes the calls it gets into a Trace owned by the test, so the order of
 * start, tick and end can be compared as a plain list. Trees are put together inside an
 * Engine::BuildScope, which closes before the first tick. The later tests load a bot from scene
 * text through ContentLibrary and check how shared variables bind to the tree's variables or fall
 * back to literals.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bt/ActionTask.h"
#include "platform/bt/BehaviorTree.h"
#include "platform/bt/BtTypes.h"
#include "platform/bt/Selector.h"
#include "platform/bt/Sequence.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/TypeRegistry.h"
#include "platform/physics/Collider.h"
#include "platform/physics/TriggerDispatch.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

using S = TaskStatus;
using Trace = std::vector<std::string>;

// Plays back a list of results (the last one repeats) and records what the tree did to it.
class ScriptTask : public ActionTask {
 public:
  static constexpr std::string_view kTypeName = "ScriptTask";
  // Only these fields can be set from content. The script, the wait and the trace are left out, so
  // tests set them in code.
  static void Reflect(TypeBuilder<ScriptTask>& t) {
    t.Inherit<ActionTask>()
        .Field("label", &ScriptTask::label)
        .Field("speed", &ScriptTask::speed)
        .Field("route", &ScriptTask::route)
        .Field("goal", &ScriptTask::goal);
  }
  std::string label = "t";
  // The tests of missing and mismatched variables expect to read this 10 back as the fallback.
  SharedFloat speed{10.0f};
  SharedTransformList route;
  SharedTransform goal;
  // Must hold at least one entry, because OnUpdate indexes up to size() - 1.
  std::vector<S> script{S::Running};
  float waitSeconds = -1.0f;  // >= 0: OnStart starts a routine that waits this long
  // Not owned, and null switches recording off. The tests declare the Trace before the Engine, so
  // it is destroyed after it and can still take notes while the engine goes down.
  Trace* trace = nullptr;

  void Note(const std::string& s) {
    if (trace) trace->push_back(label + ":" + s);
  }
  void OnStart() override {
    // A restarted task plays its script from the beginning again.
    next_ = 0;
    Note("start");
    if (waitSeconds >= 0.0f) StartRoutine(Wait());
  }
  S OnUpdate() override {
    Note("tick");
    // The index is clamped to the last entry while next_ keeps counting: a script of two gives
    // entries 0, 1, 1, 1.
    return script[std::min(next_++, script.size() - 1)];
  }
  void OnEnd() override { Note("end"); }
  void OnTriggerEnter(Collider& other) override { Note("enter " + other.gameObject().tag()); }
  void OnTriggerExit(Collider& other) override { Note("exit " + other.gameObject().tag()); }

 private:
  // A coroutine: it suspends at co_await and notes "waited" once the time has passed, while the
  // ticks go on in between.
  Routine Wait() {
    co_await Seconds(waitSeconds);
    Note("waited");
  }
  std::size_t next_ = 0;
};

// Writes a value in its Start, which the task must already see in its OnStart.
class Setter : public Component {
 public:
  static constexpr std::string_view kTypeName = "Setter";
  void Start() override { value = 42; }
  int value = 0;
};

// Takes a copy in OnStart, so seen tells what had happened by then: 42 if Setter::Start had run, 0
// if it had not, and -1 if the task never started. The setter must be assigned before the first
// tick.
class ReadsSetter : public ActionTask {
 public:
  static constexpr std::string_view kTypeName = "ReadsSetter";
  Setter* setter = nullptr;
  int seen = -1;
  void OnStart() override { seen = setter->value; }
};

// Keeps the address of the trace, which must therefore outlive the object. The task is returned so
// that a caller can set further fields, such as waitSeconds.
ScriptTask& AddScript(SceneObject& o, const std::string& label, std::vector<S> script, Trace& trace) {
  auto& t = o.AddComponent<ScriptTask>();
  t.label = label;
  t.script = std::move(script);
  t.trace = &trace;
  return t;
}

TEST(BehaviorTree, RunsItsTaskFromStartToEnd) {
  struct Case {
    std::vector<S> script;
    bool restart;
    Trace expected;  // after four frames
    S status;
  };
  // In the first case the third tick returns Success and ends the task, so the fourth frame adds
  // nothing. With restart on, four frames give four full rounds, which shows that start, tick and
  // end fit into a single frame.
  const Case cases[] = {
      {{S::Running, S::Running, S::Success}, false, {"t:start", "t:tick", "t:tick", "t:tick", "t:end"}, S::Success},
      {{S::Failure}, false, {"t:start", "t:tick", "t:end"}, S::Failure},
      {{S::Success},
       true,
       {"t:start", "t:tick", "t:end", "t:start", "t:tick", "t:end", "t:start", "t:tick", "t:end", "t:start", "t:tick",
        "t:end"},
       S::Success},
      {{S::Running}, false, {"t:start", "t:tick", "t:tick", "t:tick", "t:tick"}, S::Running},
  };
  for (const Case& c : cases) {
    Trace trace;
    Engine e(test::TestConfig());
    BehaviorTree* tree;
    {
      Engine::BuildScope scope(e);
      SceneObject& bot = e.CreateObject("Bot");
      AddScript(bot, "t", c.script, trace);
      // No task is assigned here, so the tree has to pick up the ScriptTask on its own object.
      tree = &bot.AddComponent<BehaviorTree>();
      tree->restartWhenComplete = c.restart;
    }
    for (int i = 0; i < 4; ++i) e.Tick();
    EXPECT_EQ(trace, c.expected) << "script of " << c.script.size();
    EXPECT_EQ(tree->status(), c.status);
  }
}

TEST(BehaviorTree, TaskStartsAfterEveryStartOfTheScene) {
  Engine e(test::TestConfig());
  ReadsSetter* task;
  {
    Engine::BuildScope scope(e);
    SceneObject& bot = e.CreateObject("Bot");
    task = &bot.AddComponent<ReadsSetter>();
    bot.AddComponent<BehaviorTree>();
    task->setter = &e.CreateObject("Clock").AddComponent<Setter>();  // made after the tree
  }
  // A single tick has to run both Setter::Start and the task's OnStart, in that order, although
  // the setter was created last.
  e.Tick();
  EXPECT_EQ(task->seen, 42);
}

TEST(BehaviorTree, CompositesRunChildrenInOrder) {
  struct Case {
    bool selector;
    std::vector<std::vector<S>> children;
    S result;  // after three frames
    Trace expected;
  };
  // A sequence stops at the first failure and a selector at the first success, so where there is a
  // third child it never appears in the trace.
  const Case cases[] = {
      {false, {{S::Success}, {S::Success}}, S::Success, {"a:start", "a:tick", "a:end", "b:start", "b:tick", "b:end"}},
      {false, {{S::Success}, {S::Failure}, {S::Success}}, S::Failure,
       {"a:start", "a:tick", "a:end", "b:start", "b:tick", "b:end"}},
      {false, {{S::Running, S::Success}, {S::Success}}, S::Success,
       {"a:start", "a:tick", "a:tick", "a:end", "b:start", "b:tick", "b:end"}},
      {true, {{S::Failure}, {S::Success}, {S::Success}}, S::Success,
       {"a:start", "a:tick", "a:end", "b:start", "b:tick", "b:end"}},
      {true, {{S::Failure}, {S::Failure}}, S::Failure, {"a:start", "a:tick", "a:end", "b:start", "b:tick", "b:end"}},
  };
  for (const Case& c : cases) {
    Trace trace;
    Engine e(test::TestConfig());
    BehaviorTree* tree;
    {
      Engine::BuildScope scope(e);
      SceneObject& bot = e.CreateObject("Bot");
      // The casts give both branches a common type; Selector* and Sequence* have none that the
      // conditional operator could find by itself.
      CompositeTask* root = c.selector ? static_cast<CompositeTask*>(&bot.AddComponent<Selector>())
                                       : static_cast<CompositeTask*>(&bot.AddComponent<Sequence>());
      // Each child sits on its own object and is labelled by its index: 'a' + 0 gives "a", 'a' + 1
      // gives "b".
      for (std::size_t i = 0; i < c.children.size(); ++i)
        root->children.emplace_back(&AddScript(e.CreateObject("Child"), std::string(1, char('a' + i)), c.children[i], trace));
      tree = &bot.AddComponent<BehaviorTree>();
      tree->task = Ref<Task>(root);
    }
    for (int i = 0; i < 3; ++i) e.Tick();
    EXPECT_EQ(tree->status(), c.result);
    EXPECT_EQ(trace, c.expected);
  }
}

TEST(BehaviorTree, BrokenTreesAreReportedAndNotRun) {
  // SelfChild lists the sequence as its own child. Loop goes through a second sequence on another
  // object, yet the error still names the outer one, where the walk started.
  enum Shape { SelfChild, Loop, NoTask, EmptyChild };
  struct Case {
    Shape shape;
    std::string error;
  };
  const Case cases[] = {
      {SelfChild, "BehaviorTree on 'Bot': task Sequence on 'Bot' contains itself"},
      {Loop, "BehaviorTree on 'Bot': task Sequence on 'Bot' contains itself"},
      {NoTask, "BehaviorTree on 'Bot': no task to run"},
      {EmptyChild, "BehaviorTree on 'Bot': Sequence on 'Bot': children entry 0 is empty"},
  };
  for (const Case& c : cases) {
    Engine e(test::TestConfig());
    BehaviorTree* tree;
    {
      Engine::BuildScope scope(e);
      SceneObject& bot = e.CreateObject("Bot");
      tree = &bot.AddComponent<BehaviorTree>();
      if (c.shape != NoTask) {
        auto& seq = bot.AddComponent<Sequence>();
        // Assigned after the tree was added, which works because the scope is still open and the
        // tree has not run yet.
        tree->task = Ref<Task>(&seq);
        if (c.shape == SelfChild) seq.children.emplace_back(&seq);
        if (c.shape == EmptyChild) seq.children.emplace_back(nullptr);
        if (c.shape == Loop) {
          auto& inner = e.CreateObject("Inner").AddComponent<Sequence>();
          seq.children.emplace_back(&inner);
          inner.children.emplace_back(&seq);
        }
      }
    }
    for (int i = 0; i < 3; ++i) e.Tick();
    // Three frames pass but the error may appear only once, so a broken tree does not fill the
    // log.
    EXPECT_EQ(e.log().Count(c.error), 1u) << c.error;
    EXPECT_EQ(tree->status(), S::Failure);
  }
}

TEST(BehaviorTree, DisablingTheTreeEndsItsTaskAndEnablingStartsItAgain) {
  Trace trace;
  Engine e(test::TestConfig());
  BehaviorTree* tree;
  {
    Engine::BuildScope scope(e);
    SceneObject& bot = e.CreateObject("Bot");
    AddScript(bot, "t", {S::Running}, trace);
    tree = &bot.AddComponent<BehaviorTree>();
  }
  e.Tick();
  // The tick that follows while the tree is disabled must add no "t:tick" between the end and the
  // second start.
  tree->SetEnabled(false);
  e.Tick();
  tree->SetEnabled(true);
  e.Tick();
  EXPECT_EQ(trace, (Trace{"t:start", "t:tick", "t:end", "t:start", "t:tick"}));
}

TEST(BehaviorTree, TaskGetsItsObjectsTriggerEventsAndRunsRoutines) {
  Trace trace;
  Engine e(test::TestConfig());
  Collider *hammer, *body;
  {
    Engine::BuildScope scope(e);
    SceneObject& bot = e.CreateObject("Bot");
    body = &bot.AddComponent<CapsuleCollider>();
    AddScript(bot, "t", {S::Running}, trace).waitSeconds = 0.5f;
    bot.AddComponent<BehaviorTree>();
    // Placed 20 units away so that the bodies do not touch, and the events in the trace are just
    // the two sent by hand below.
    SceneObject& h = test::MakeObject(e, "Hammer", Vec3(20, 0, 0), nullptr, "MazoGolpe");
    hammer = &h.AddComponent<BoxCollider>();
    hammer->isTrigger = true;
  }
  e.Tick();
  // The trigger comes first and the touched body second. The task sits on the body's object and
  // notes the tag of the other side, hence "MazoGolpe".
  SendTriggerEnter(*hammer, *body);
  SendTriggerExit(*hammer, *body);
  // Runs a little past the 0.5 s wait so that the routine can finish.
  e.RunFor(0.6);
  // Only the first four entries have a fixed place. How many ticks come before "waited" depends on
  // the frame time, so that note is searched for anywhere in the trace.
  const Trace head(trace.begin(), trace.begin() + 4);
  EXPECT_EQ(head, (Trace{"t:start", "t:tick", "t:enter MazoGolpe", "t:exit MazoGolpe"}));
  EXPECT_NE(std::find(trace.begin(), trace.end(), "t:waited"), trace.end());
}

// --- shared variables from content -----------------------------------------------------------

class SharedFromContent : public ::testing::Test {
 protected:
  // Reads dir_, so dir_ must stay declared before library_: members are initialised in the order
  // of their declaration.
  SharedFromContent() : library_(dir_.string(), Types()) {}

  // Built on first use and shared by the tests. ScriptTask exists only in this test, so it is
  // added by hand next to the registered tree types.
  static const TypeRegistry& Types() {
    static const TypeRegistry r = [] {
      TypeRegistry t;
      RegisterBtTypes(t);
      t.Add<ScriptTask>();
      return t;
    }();
    return r;
  }
  // A bot whose tree has the variables Speed (12), Route (wp0, wp1) and Goal (wp1), and two
  // tasks in a sequence with the given fields.
  void Load(const std::string& firstFields, const std::string& secondFields = "") {
    // The given fields are spliced in directly after the label, so each string has to begin with
    // its own comma. The sequence refers to "second" before that object appears, so references
    // must resolve regardless of order.
    library_.AddSceneText("Bots", R"({ "objects": [
      { "id": "wp0", "name": "wp0", "position": [1, 0, 0] },
      { "id": "wp1", "name": "wp1", "position": [2, 0, 0] },
      { "id": "bot", "name": "Bot", "components": [
        { "type": "Sequence", "children": [{"ref": "bot", "component": "ScriptTask"}, {"ref": "second", "component": "ScriptTask"}] },
        { "type": "ScriptTask", "label": "first" )" + firstFields + R"( },
        { "type": "BehaviorTree", "task": {"ref": "bot", "component": "Sequence"},
          "variables": { "Speed": 12, "Route": [{"ref": "wp0"}, {"ref": "wp1"}], "Goal": {"ref": "wp1"} } } ] },
      { "id": "second", "name": "Second", "components": [
        { "type": "ScriptTask", "label": "second" )" + secondFields + R"( } ] } ] })");
    // Makes the scene known to the engine, so it has to come before the load by name.
    library_.Attach(engine_);
    ASSERT_TRUE(engine_.LoadSceneNow("Bots"));
    first_ = engine_.FindObject("Bot")->GetComponent<ScriptTask>();
    second_ = engine_.FindObject("Second")->GetComponent<ScriptTask>();
    // The tick starts the tree. The first task keeps running, so the sequence does not get to the
    // second one, yet the tests expect the variables of both to be bound by now.
    engine_.Tick();
  }

  std::filesystem::path dir_ = std::filesystem::temp_directory_path() / "pr-bt-empty-content";
  ContentLibrary library_;
  Engine engine_{test::TestConfig()};
  ScriptTask* first_ = nullptr;
  ScriptTask* second_ = nullptr;
};

TEST_F(SharedFromContent, LiteralsAndNamedVariables) {
  Load(R"(, "speed": {"var": "Speed"}, "route": {"var": "Route"}, "goal": {"ref": "wp0"})",
       R"(, "speed": {"var": "Speed"}, "goal": {"var": "Goal"})");
  EXPECT_FLOAT_EQ(first_->speed.Get(), 12.0f);
  // Asserted rather than expected, because entry 1 is read next.
  ASSERT_EQ(first_->route.Get().size(), 2u);
  EXPECT_EQ(first_->route.Get()[1]->gameObject().name(), "wp1");
  EXPECT_EQ(first_->goal.Get()->gameObject().name(), "wp0");  // a literal
  EXPECT_EQ(second_->goal.Get()->gameObject().name(), "wp1");
  EXPECT_FLOAT_EQ(second_->speed.Get(), 12.0f);
  EXPECT_TRUE(second_->route.Get().empty());  // never set: the default

  first_->speed.Set(20.0f);  // written through to the tree: the other task sees it
  EXPECT_FLOAT_EQ(second_->speed.Get(), 20.0f);
  // Unset fields and literals are normal and must not be logged as faults.
  EXPECT_EQ(engine_.log().ErrorCount(), 0u);
}

TEST_F(SharedFromContent, AMissingOrMismatchedVariableIsLoggedAndTheLiteralUsed) {
  Load(R"(, "speed": {"var": "Missing"})", R"(, "speed": {"var": "Route"})");
  // Both fields fall back to the initial value of ScriptTask::speed, whether the variable is
  // absent or has the wrong type.
  EXPECT_FLOAT_EQ(first_->speed.Get(), 10.0f);
  EXPECT_FLOAT_EQ(second_->speed.Get(), 10.0f);
  EXPECT_TRUE(engine_.log().Has("BehaviorTree on 'Bot': ScriptTask.speed: the tree has no variable 'Missing'"));
  EXPECT_TRUE(engine_.log().Has(
      "BehaviorTree on 'Bot': ScriptTask.speed: variable 'Route' is a list of transforms, not a float"));
  // A tree that runs its task again and again reports the fault once.
  first_->script = {TaskStatus::Success};
  second_->script = {TaskStatus::Success};
  // With both scripts changed to immediate success each run completes, and the restart gives many
  // runs within the half second. The count must stay at the two errors from the first start.
  engine_.FindObject("Bot")->GetComponent<BehaviorTree>()->restartWhenComplete = true;
  engine_.RunFor(0.5);
  EXPECT_EQ(engine_.log().ErrorCount(), 2u);
}

TEST_F(SharedFromContent, MalformedValuesAreContentFaults) {
  struct Case {
    std::string fields, fault;
  };
  // In turn: a variable name that is not a string, an extra key beside "var", and a number where a
  // list of transforms belongs.
  const Case cases[] = {
      {R"(, "speed": {"var": 5})", "ScriptTask.speed"},
      {R"(, "speed": {"var": "Speed", "x": 1})", "ScriptTask.speed"},
      {R"(, "route": 3)", "ScriptTask.route"},
  };
  for (const Case& c : cases) {
    // A fresh library for each case, so that the scene name "Bad" can be used again.
    ContentLibrary lib(dir_.string(), Types());
    lib.AddSceneText("Bad", R"({ "objects": [ { "id": "bot", "name": "Bot", "components": [
      { "type": "ScriptTask" )" + c.fields + R"( }, { "type": "BehaviorTree" } ] } ] })");
    // The check works on the content alone; no engine is attached and no scene is loaded.
    const auto faults = lib.CheckScene("Bad");
    ASSERT_EQ(faults.size(), 1u) << c.fields;
    EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
  }
}

}  // namespace
}  // namespace pr
