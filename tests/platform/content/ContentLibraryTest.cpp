/*
 * Feeds JSON scenes and templates to a content library and checks both the objects it builds and
 * the fault lines it reports. Text goes in by name, or from a real folder in the last test; an
 * engine attached to the library then loads scenes or instantiates templates by that name, while
 * the Check calls return the faults as a list without touching an engine. Two small components
 * defined here, together with the UI types, give the JSON something to fill in, refer to and call.
 * Most tests build their own registry, library and engine through one fixture, so content does not
 * leak between them; the wake-up counter is the one piece of state they share.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/content/ContentLibrary.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Widgets.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

int gAwakes = 0;  // counts Mover wake-ups, to show that checking runs no hook

// Holds one field for each kind of JSON value the tests write: number, integer, text, boolean,
// references, list, keyed map and rotation. The defaults matter, since a component entry that
// leaves a key out keeps them.
class Mover : public Component {
 public:
  static constexpr std::string_view kTypeName = "Mover";
  // The strings are the JSON keys and also appear in faults, as in "Mover.speed: expected a
  // number". Renaming one breaks both the scenes and the expected messages below. speedAtAwake is
  // left unregistered because the component fills it in itself.
  static void Reflect(TypeBuilder<Mover>& t) {
    t.Field("speed", &Mover::speed)
        .Field("count", &Mover::count)
        .Field("label", &Mover::label)
        .Field("on", &Mover::on)
        .Field("target", &Mover::target)
        .Field("where", &Mover::where)
        .Field("text", &Mover::text)
        .Field("points", &Mover::points)
        .Field("byNumber", &Mover::byNumber)
        .Field("turn", &Mover::turn);
  }
  // Judges the finished component, after template values and overrides are combined: a template's
  // count of -1 passes once an override sets it to 1. The name given to Fail turns into the
  // "Mover.count" part of the report.
  static void Validate(const Mover& m, Validation& v) {
    if (m.count < 0) v.Fail("count", "must not be negative");
  }
  float speed = 1;
  // Takes whole numbers in range: 1.5 is refused as no integer and 1e20 as out of range, instead
  // of being rounded or clipped.
  int count = 0;
  std::string label;
  bool on = false;
  // The three references share one JSON form, an object with a "ref" id. The field's type decides
  // what is taken from that object: the object itself, its Transform or its Text. An object
  // without the wanted component counts as a dangling reference.
  Ref<SceneObject> target;
  Ref<Transform> where;
  Ref<Text> text;
  std::vector<Vec3> points;
  // JSON keys are text, so "3" is converted to the int 3. A key such as "99999999999" does not fit
  // and is reported, not wrapped.
  std::map<int, std::string> byNumber;
  // Written in JSON as three Euler angles in degrees, so [0, 180, 0] is a half turn about y.
  Quat turn = QuatIdentity();
  // Starts at -1, which differs from the default speed of 1, so a wake-up that never ran can be
  // told from one that saw the default.
  float speedAtAwake = -1;
  void Awake() override {
    ++gAwakes;
    speedAtAwake = speed;
  }
};

class Counter : public Component {
 public:
  static constexpr std::string_view kTypeName = "Counter";
  // Registers methods but no fields, giving button actions something to call: Bump without an
  // argument and Add with an integer one.
  static void Reflect(TypeBuilder<Counter>& t) { t.Method("Bump", &Counter::Bump).Method("Add", &Counter::Add); }
  int n = 0;
  void Bump() { ++n; }
  void Add(int k) { n += k; }
};

TypeRegistry MakeTypes() {
  TypeRegistry r;
  // Supplies Text and Button, which the scenes below use by type name next to the two local
  // components.
  RegisterUiTypes(r);
  r.Add<Mover>().Add<Counter>();
  return r;
}

// Members are built in the order written, so the registry is ready when the library takes it, and
// both outlive the engine on destruction. Keep that order.
struct Fixture {
  TypeRegistry types = MakeTypes();
  // The folder does not exist, so the content comes solely from text the tests add. CheckAll
  // reports the missing folder as one extra fault, which the nested template test has to count.
  ContentLibrary lib{"/nonexistent-content-dir", types};
  Engine engine{test::TestConfig()};
  // Must come before any load by name, as this is what lets the engine find scenes and templates
  // in the library.
  Fixture() { lib.Attach(engine); }
};

TEST(ContentLibrary, SceneBuildsObjectsFieldsAndForwardReferences) {
  Fixture f;
  // The first object refers to "later", "kid" and "label", which all come after it in the text,
  // one of them nested. References can therefore be resolved only once the objects of the whole
  // scene are known.
  f.lib.AddSceneText("S", R"({"objects": [
    {"id": "mover", "name": "Mover", "tag": "Player", "layer": 3, "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [{"type": "Mover", "speed": 4.5, "count": 2, "label": "hi", "on": true,
                     "target": {"ref": "later"}, "where": {"ref": "kid"},
                     "text": {"ref": "label"}, "points": [[0, 0, 0], [1, 1, 1]],
                     "byNumber": {"1": "one", "3": "three"}, "turn": [0, 180, 0]}]},
    {"id": "later", "position": [10, 0, 0], "active": false,
     "children": [{"id": "kid", "name": "Kid", "position": [0, 1, 0], "scale": [2, 2, 2]}]},
    {"id": "label", "components": [{"type": "Text", "text": "0:05"}]}]})");
  // The fault list is worked out and printed only if the load fails, so a broken scene explains
  // itself in the test output.
  ASSERT_TRUE(f.engine.LoadSceneNow("S")) << testing::PrintToString(f.lib.CheckScene("S"));
  EXPECT_EQ(f.engine.sceneName(), "S");
  SceneObject* o = f.engine.FindObject("Mover");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->tag(), "Player");
  EXPECT_EQ(o->layer(), 3);
  // Compared with a tolerance because the angle passes through a quaternion and back.
  EXPECT_NEAR(o->transform().eulerAngles().y, 90, 1e-3);
  auto* m = o->GetComponent<Mover>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->speedAtAwake, 4.5f) << "fields are set before Awake";
  EXPECT_EQ(m->count, 2);
  EXPECT_EQ(m->label, "hi");
  EXPECT_TRUE(m->on);
  ASSERT_TRUE(m->target);
  EXPECT_EQ(m->target->name(), "later") << "name defaults to the id";
  // An inactive object can still be the target of a reference.
  EXPECT_FALSE(m->target->activeSelf());
  ASSERT_TRUE(m->where);
  EXPECT_EQ(m->where->gameObject().name(), "Kid");
  // This is the world position: the parent at (10, 0, 0) plus the child's own (0, 1, 0). The scale
  // checked next is local.
  EXPECT_EQ(m->where->position(), Vec3(10, 1, 0));
  EXPECT_EQ(m->where->localScale(), Vec3(2, 2, 2));
  ASSERT_TRUE(m->text);
  EXPECT_EQ(m->text->text, "0:05");
  EXPECT_EQ(m->points.size(), 2u);
  EXPECT_EQ(m->byNumber.at(3), "three");
  EXPECT_NEAR(EulerFromQuat(m->turn).y, 180, 1e-3);
}

// Root and child both carry a Mover, and the root's points at the child. That lets the tests tell
// which of the two an override reached, and whether a reference stayed inside its own instance.
const char* kRig = R"({"objects": [
  {"id": "rig", "name": "Rig", "components": [{"type": "Mover", "speed": 1, "target": {"ref": "body"}}],
   "children": [{"id": "body", "name": "Body", "position": [0, 1, 0],
                 "components": [{"type": "Mover", "label": "body"}, {"type": "Counter"}]}]}]})";

TEST(ContentLibrary, TemplateInstancesTakeOverridesAndKeepTheirOwnReferences) {
  Fixture f;
  f.lib.AddTemplateText("Rig", kRig);
  // Keys under "overrides" are ids from inside the template, such as "body". References written in
  // the scene, even within an override, use the scene's view instead, where the same object is
  // "bot1/body".
  f.lib.AddSceneText("S", R"({"objects": [
    {"id": "bot1", "template": "Rig", "position": [5, 0, 0]},
    {"id": "bot2", "template": "Rig", "name": "Second", "position": [-5, 0, 0],
     "overrides": {"body": {"name": "Torso", "components": {"Mover": {"label": "two", "target": {"ref": "bot1/body"}}}},
                   "rig": {"components": {"Mover": {"speed": 7}}}}},
    {"id": "panel", "components": [{"type": "Button", "onClick": [
       {"ref": "bot2/body", "component": "Counter", "method": "Bump"},
       {"ref": "bot1/body", "component": "Counter", "method": "Add", "arg": 5}]}]}]})");
  ASSERT_TRUE(f.engine.LoadSceneNow("S"));
  // bot1 gives no name, so it keeps the template root's name "Rig"; bot2 replaces it with
  // "Second". The two can thus be looked up separately.
  SceneObject* first = f.engine.FindObject("Rig");
  SceneObject* second = f.engine.FindObject("Second");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->transform().position(), Vec3(5, 0, 0));
  EXPECT_EQ(first->GetComponent<Mover>()->target.Get(), first->FindChild("Body")) << "refs stay in their instance";
  SceneObject* torso = second->FindChild("Torso");
  ASSERT_NE(torso, nullptr);
  // The template's reference goes by id, so it still finds the child after an override has renamed
  // it from Body to Torso.
  EXPECT_EQ(second->GetComponent<Mover>()->target.Get(), torso);
  EXPECT_EQ(second->GetComponent<Mover>()->speed, 7);
  EXPECT_EQ(first->GetComponent<Mover>()->speed, 1) << "an override touches its instance only";
  EXPECT_EQ(torso->GetComponent<Mover>()->label, "two");
  // An overridden reference may cross instances: bot2's body now points into bot1.
  EXPECT_EQ(torso->GetComponent<Mover>()->target.Get(), first->FindChild("Body"));
  EXPECT_EQ(torso->transform().position(), Vec3(-5, 1, 0));

  auto* button = f.engine.FindObject("panel")->GetComponent<Button>();
  // One press runs both actions in the list: Bump raises the counter in bot2 to 1, and Add with 5
  // brings the one in bot1 to 5.
  ASSERT_TRUE(button->Press());
  EXPECT_EQ(torso->GetComponent<Counter>()->n, 1);
  EXPECT_EQ(first->FindChild("Body")->GetComponent<Counter>()->n, 5);
}

TEST(ContentLibrary, InstantiatePlacesATemplateAtAPoseUnderAParent) {
  Fixture f;
  f.lib.AddTemplateText("Rig", kRig);
  SceneObject& parent = test::MakeObject(f.engine, "parent", Vec3(100, 0, 0));
  SceneObject* a = f.engine.Instantiate("Rig", Vec3(1, 2, 3), QuatFromEuler(Vec3(0, 90, 0)), &parent.transform());
  SceneObject* b = f.engine.Instantiate("Rig", Vec3(0), QuatIdentity());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->transform().parent(), &parent.transform());
  // The pose is given in world space even with a parent. Were (1, 2, 3) taken as local to the
  // parent at x = 100, the object would land at x = 101.
  EXPECT_NEAR(glm::distance(a->transform().position(), Vec3(1, 2, 3)), 0, 1e-4);
  EXPECT_NEAR(a->transform().eulerAngles().y, 90, 1e-3);
  EXPECT_EQ(a->GetComponent<Mover>()->target.Get(), a->FindChild("Body"));
  EXPECT_EQ(b->GetComponent<Mover>()->target.Get(), b->FindChild("Body"));
  EXPECT_EQ(f.engine.Instantiate("Nope", Vec3(0), QuatIdentity()), nullptr);
  EXPECT_TRUE(f.engine.log().HasSubstring("cannot instantiate template 'Nope'"));

  // Adding a faulty template is accepted without complaint; the fault surfaces when an instance is
  // asked for.
  f.lib.AddTemplateText("Broken", R"({"objects": [{"id": "r", "components": [{"type": "Mover", "count": -1}]}]})");
  // Objects are counted before and after the failed call, since a null result alone would not show
  // that some had been created and left in the scene.
  std::size_t before = 0;
  f.engine.ForEachObject([&](SceneObject&) { ++before; });
  EXPECT_EQ(f.engine.Instantiate("Broken", Vec3(0), QuatIdentity()), nullptr);
  EXPECT_TRUE(f.engine.log().Has("templates/Broken.json: object 'r': Mover.count: must not be negative"));
  std::size_t after = 0;
  f.engine.ForEachObject([&](SceneObject&) { ++after; });
  EXPECT_EQ(after, before) << "nothing half-built is left behind";
}

TEST(ContentLibrary, EveryFaultOfAFileIsReportedInOneForm) {
  struct Case {
    const char* scene;
    std::vector<std::string> faults;  // exactly these, in order
  };
  // A fault line runs from the file to the object to the field and ends with the trouble. Some
  // limits apply to combined values: 'b' at 9000 holds 'c' at 9000, each within 10000, yet 'c'
  // lies at 18000 in the world; scales of 50 and 50 multiply to 2500, past 1000. A row also pins
  // what is not reported: a scale of 0 passes, and so does an Add action without an "arg".
  const std::vector<Case> cases = {
      {R"({"objects": [{"id": "a", "components": [{"type": "Nope"}, {"type": "Mover", "speeed": 1}]}]})",
       {"scenes/S.json: object 'a': unknown component type 'Nope'",
        "scenes/S.json: object 'a': Mover.speeed: unknown field"}},
      {R"({"objects": [{"id": "a", "components": [{"type": "Mover", "speed": "fast", "count": 1.5,
                                                   "points": [[1, 2]]}]}]})",
       {"scenes/S.json: object 'a': Mover.speed: expected a number, got text",
        "scenes/S.json: object 'a': Mover.count: expected an integer, got 1.5",
        "scenes/S.json: object 'a': Mover.points: entry 0: expected a list of 3 numbers, got [1,2]"}},
      {R"({"objects": [{"id": "a", "components": [{"type": "Mover", "count": 1e20, "byNumber": {"99999999999": "x"}},
                                                  {"type": "Counter"}, {"type": "Button", "onClick": [
           {"ref": "a", "component": "Counter", "method": "Add", "arg": 1.5}]}]}]})",
       {"scenes/S.json: object 'a': Mover.count: integer 1e+20 is out of range",
        "scenes/S.json: object 'a': Mover.byNumber: key '99999999999' is out of range",
        "scenes/S.json: object 'a': Button.onClick: entry 0: an action's \"arg\" 1.5 is not an integer"}},
      {R"({"objects": [{"id": "a", "components": [{"type": "Mover", "target": {"ref": "ghost"},
                                                   "text": {"ref": "a"}}]}]})",
       {"scenes/S.json: object 'a': Mover.target: dangling reference: no object with id 'ghost'",
        "scenes/S.json: object 'a': Mover.text: dangling reference: object 'a' has no Text"}},
      {R"({"objects": [{"id": "a"}, {"id": "b", "children": [{"id": "a"}]}]})",
       {"scenes/S.json: object 'a': duplicate id"}},
      {R"({"objects": [{"id": "a", "components": [{"type": "Mover", "count": -1}]}]})",
       {"scenes/S.json: object 'a': Mover.count: must not be negative"}},
      {R"({"objects": [{"id": "a", "template": "Missing"}, {"id": "c", "template": "CycleA"}]})",
       {"scenes/S.json: object 'a': template 'Missing' not found",
        "templates/CycleB.json: object 'b' (in instance 'c/b' of scenes/S.json): template cycle: CycleA -> CycleB -> "
        "CycleA"}},
      // A value written in a template is reported against the template's file and the
      // instance; a value written in the overrides against the scene.
      {R"({"objects": [{"id": "slot4", "template": "Slot"},
                       {"id": "slot5", "template": "Slot", "overrides": {"coin": {"components": {"Mover": {"count": 2.5}}}}}]})",
       {"templates/Slot.json: object 'coin' (in instance 'slot4' of scenes/S.json): Mover.speed: expected a number, got text",
        "templates/Slot.json: object 'coin' (in instance 'slot5' of scenes/S.json): Mover.speed: expected a number, got text",
        "scenes/S.json: object 'slot5/coin': Mover.count: expected an integer, got 2.5"}},
      // Typos in a reference or an action are faults, not quietly dropped keys.
      {R"({"objects": [{"id": "a", "components": [{"type": "Text"}, {"type": "Mover", "text": {"ref": "a", "compnent": "Text"}},
                                                  {"type": "Counter"}, {"type": "Button", "onClick": [
           {"ref": "a", "component": "Counter", "method": "Add", "arg": 1, "delay": 2}]}]}]})",
       {"scenes/S.json: object 'a': Mover.text: unknown key 'compnent' in a reference (ref, component)",
        "scenes/S.json: object 'a': Button.onClick: entry 0: unknown key 'delay' in an action (ref, component, method, "
        "arg)"}},
      // Numbers that would break the physics or the navmesh build.
      {R"({"objects": [{"id": "a", "position": [3e38, 0, 0], "rotation": [0, 1e9, 0], "scale": [1, 0, 1e5],
                        "components": [{"type": "Mover", "speed": 1.8e19, "points": [[0, 0, 1], [2147483648, 0, 0]]}]},
                       {"id": "b", "position": [9000, 0, 0], "children": [{"id": "c", "position": [9000, 0, 0]}]},
                       {"id": "d", "scale": [50, 50, 50], "children": [{"id": "e", "scale": [50, 1, 1]}]}]})",
       {"scenes/S.json: object 'a': position: 3e+38 is outside the world's bounds (each value from -10000 to 10000)",
        "scenes/S.json: object 'a': rotation: 1e+09 is outside the world's bounds (each value from -3600 to 3600)",
        "scenes/S.json: object 'a': scale: 1e+05 is outside the world's bounds (each value from -100 to 100)",
        "scenes/S.json: object 'a': Mover.speed: 1.8e+19 is outside the world's bounds (from -10000 to 10000)",
        "scenes/S.json: object 'a': Mover.points: 2147483648 is outside the world's bounds (from -10000 to 10000)",
        "scenes/S.json: object 'c': position: lies at 18000 on axis x in the world, past the world's bounds (from "
        "-10000 to 10000)",
        "scenes/S.json: object 'e': scale: the scales down its parents multiply to 2500 on axis x, past 1000"}},
      {R"({"objects": [{"id": "b", "components": [{"type": "Counter"}, {"type": "Button", "onClick": [
           {"ref": "b", "component": "Counter", "method": "Explode"},
           {"ref": "b", "component": "Counter", "method": "Add"}]}]}]})",
       {"scenes/S.json: object 'b': Button.onClick: entry 0: Counter has no method 'Explode'"}},
      {R"({"objects": [{"id": "r", "template": "Rig", "overrides": {"nobody": {}, "body": {
           "components": {"Text": {"text": "x"}, "Mover": {"speed": true}}}}}]})",
       {"scenes/S.json: object 'r': overrides: no object 'nobody' in template 'Rig'",
        "scenes/S.json: object 'r/body': overrides: no component 'Text'",
        "scenes/S.json: object 'r/body': Mover.speed: expected a number, got boolean"}},
      {R"({"objects": [{"id": "a/b"}, {"name": "x", "position": [1], "colour": 1}, {}], "extra": 1})",
       {"scenes/S.json: unknown key 'extra'",
        "scenes/S.json: object 'a/b': an id may not hold '/' (it separates template instances)",
        "scenes/S.json: object '(x)': unknown key 'colour'",
        "scenes/S.json: object '(x)': position: expected a list of 3 numbers, got [1]",
        "scenes/S.json: objects entry 2: an object needs an \"id\" or a \"name\""}},
      {"{\"objects\": [\n  {\"id\": \"a\",}\n]}", {"scenes/S.json: line 2, column 14: "}},
  };
  for (const Case& c : cases) {
    // A fresh library for each row, so the scene "S" and any earlier results cannot carry over to
    // the next.
    Fixture f;
    // All rows get these templates, whether they use them or not. Slot and the two Cycle templates
    // are faulty on purpose, and a row that does not place them expects to hear nothing of them.
    f.lib.AddTemplateText("Rig", kRig);
    f.lib.AddTemplateText("CycleA", R"({"objects": [{"id": "a", "children": [{"id": "b", "template": "CycleB"}]}]})");
    f.lib.AddTemplateText("CycleB", R"({"objects": [{"id": "a", "children": [{"id": "b", "template": "CycleA"}]}]})");
    f.lib.AddTemplateText("Slot", R"({"objects": [{"id": "slot", "children": [
        {"id": "coin", "components": [{"type": "Mover", "speed": "fast"}]}]}]})");
    f.lib.AddSceneText("S", c.scene);
    std::vector<std::string> got = f.lib.CheckScene("S");
    if (c.faults.size() == 1 && c.faults[0].find("line ") != std::string::npos) {
      ASSERT_EQ(got.size(), 1u) << c.scene;
      // Searching backwards from position 0 can match only at the very start, so this is a
      // starts-with test.
      EXPECT_EQ(got[0].rfind(c.faults[0], 0), 0u) << got[0];
    } else {
      EXPECT_EQ(got, c.faults) << c.scene;
    }
  }
}

TEST(ContentLibrary, ALongChainOfNestedTemplatesIsRefusedNamingTheChain) {
  // T0 places T1, which places T2, and so on: thousands deep once overflowed the stack.
  for (int n : {40, 3000}) {
    // Adds the chain length to any failure message, as both lengths run the same checks.
    SCOPED_TRACE(n);
    Fixture f;
    // With n = 40, T0 to T38 each place the next template and T39 ends the chain. Starting at Ti,
    // the limit is passed if T(i + 32) exists, which holds for T0 to T7: 8 files, the n - 32 in
    // the count at the end.
    for (int i = 0; i < n; ++i)
      f.lib.AddTemplateText("T" + std::to_string(i),
                            i + 1 < n ? R"({"objects": [{"id": "r", "children": [{"id": "c", "template": "T)" +
                                            std::to_string(i + 1) + R"("}]}]})"
                                      : std::string(R"({"objects": [{"id": "r"}]})"));
    f.lib.AddSceneText("S", R"({"objects": [{"id": "top", "template": "T0"}]})");
    const std::vector<std::string> faults = f.lib.CheckScene("S");
    // The walk stops at the first template that is too deep, so even 3000 levels give a single
    // fault.
    ASSERT_EQ(faults.size(), 1u);
    std::string chain;
    // Builds "T0 -> T1 -> ... -> T31 -> "; the check adds T32, the first template past the limit,
    // where the message must end its chain.
    for (int i = 0; i < 32; ++i) chain += "T" + std::to_string(i) + " -> ";
    EXPECT_NE(faults[0].find("templates nested more than 32 deep: " + chain + "T32"), std::string::npos) << faults[0];
    // The blame falls on T31, the file that places the template one too deep. The comparison stops
    // after 'top' because the instance path goes on through all the levels.
    EXPECT_EQ(faults[0].rfind("templates/T31.json: object 'c' (in instance 'top", 0), 0u) << faults[0];
    // Every file is judged, each building at most the bounded depth.
    const std::vector<std::string> all = f.lib.CheckAll();
    // One fault per file that starts too deep a chain, the scene's, and the fixture's
    // missing content folder.
    EXPECT_EQ(all.size(), std::size_t(n - 32) + 2);
  }
}

TEST(ContentLibrary, ABrokenSceneLeavesTheCurrentSceneAndLogsItsFaults) {
  Fixture f;
  f.lib.AddSceneText("Good", R"({"objects": [{"id": "keeper"}]})");
  // Two separate faults, so the log can show that the first one does not hide the second.
  f.lib.AddSceneText("Bad", R"({"objects": [{"id": "x", "components": [{"type": "Nope"}, {"type": "Mover", "count": -2}]}]})");
  ASSERT_TRUE(f.engine.LoadSceneNow("Good"));
  // This load goes through LoadScene and a Tick instead of LoadSceneNow, so the outcome is looked
  // at only after the Tick.
  f.engine.LoadScene("Bad");
  f.engine.Tick();
  EXPECT_EQ(f.engine.sceneName(), "Good");
  EXPECT_NE(f.engine.FindObject("keeper"), nullptr);
  EXPECT_EQ(f.engine.FindObject("x"), nullptr);
  EXPECT_TRUE(f.engine.log().Has("scenes/Bad.json: object 'x': unknown component type 'Nope'"));
  EXPECT_TRUE(f.engine.log().Has("scenes/Bad.json: object 'x': Mover.count: must not be negative"));
  // Names that hold a path or start with a dot are refused just like a missing scene. Although
  // "Good" exists, "../Good" is turned down as a name, and the current scene stays.
  for (const char* name : {"Missing", "../Good", "sub/Good", ".hidden", ""}) {
    EXPECT_FALSE(f.engine.LoadSceneNow(name)) << name;
    EXPECT_EQ(f.engine.sceneName(), "Good");
  }
  EXPECT_TRUE(f.engine.log().HasSubstring("cannot load scene '../Good': scenes/../Good.json: not a usable scene name"));
}

TEST(ContentLibrary, CheckingRunsNoHookOfTheGame) {
  Fixture f;
  f.lib.AddSceneText("S", R"({"objects": [{"id": "a", "components": [{"type": "Mover"}]}]})");
  // Other tests in the same process wake Movers too, so the count must start again from zero here.
  gAwakes = 0;
  EXPECT_TRUE(f.lib.CheckScene("S").empty());
  EXPECT_EQ(gAwakes, 0);
  ASSERT_TRUE(f.engine.LoadSceneNow("S"));
  // Loading the same scene does wake the Mover, which proves the zero above was not due to a
  // counter that never moves.
  EXPECT_EQ(gAwakes, 1);
}

TEST(ContentLibrary, APlacedTemplateIsJudgedAsPlacedWhateverIsCheckedFirst) {
  // Bare, the template fails its setup hook; every scene placing it fixes that by override.
  const char* bare = R"({"objects": [{"id": "r", "components": [{"type": "Mover", "count": -1}]}]})";
  const char* scene = R"({"objects": [{"id": "i", "template": "T", "overrides": {"r": {"components": {"Mover": {"count": 1}}}}}]})";
  for (bool templateFirst : {false, true}) {
    Fixture f;
    f.lib.AddTemplateText("T", bare);
    f.lib.AddSceneText("S", scene);
    // The result is dropped on purpose. The call is here so that anything the library remembers
    // from judging the bare template has a chance to affect the scene check after it.
    if (templateFirst) f.lib.CheckTemplate("T");
    EXPECT_TRUE(f.lib.CheckScene("S").empty());
    // A count of -1 that only the hook objects to is no fault in a bare template, since a scene
    // may override it. Instantiating such a template directly is still refused, as the "Broken"
    // case above shows.
    EXPECT_TRUE(f.lib.CheckTemplate("T").empty()) << "template first: " << templateFirst;
  }
}

TEST(ContentLibrary, FilesAPassVouchesForBuildUncheckedUntilATemplateChanges) {
  Fixture f;
  // Bytes a check record vouches for are not judged again (this one would fail its hook:
  // the build shows no check ran); names that are no scene or template are left out.
  const char* failsItsHook = R"({"objects": [{"id": "a", "components": [{"type": "Mover", "count": -1}]}]})";
  f.lib.AddPassed("/scenes/P.json", failsItsHook);
  // Four near misses: another folder, a subfolder, a name with a leading dot and another
  // extension. The first shares the name P, so finding object 'a' after the load also shows that
  // it did not replace the real scene.
  for (const char* other : {"/items/P.json", "/scenes/sub/Q.json", "/scenes/.P.json", "/scenes/R.txt"})
    f.lib.AddPassed(other, R"({"objects": [{"id": "q"}]})");
  ASSERT_TRUE(f.engine.LoadSceneNow("P"));
  EXPECT_NE(f.engine.FindObject("a"), nullptr);
  for (const char* name : {"Q", ".P", "R"}) EXPECT_FALSE(f.engine.LoadSceneNow(name)) << name;
  // Content given later may change what the scene places: every file is judged again.
  f.lib.AddTemplateText("T", R"({"objects": [{"id": "t"}]})");
  // P neither changed nor places T, yet its fault now appears: adding any template withdraws the
  // earlier pass.
  EXPECT_EQ(f.lib.CheckScene("P"), (std::vector<std::string>{"scenes/P.json: object 'a': Mover.count: must not be negative"}));
}

// Gives a test a real content folder with the two subfolders the library reads, for what added
// text cannot cover: finding, reading and caching files.
class ContentDir : public testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "pr_content_test";
  void SetUp() override {
    // Clears what a run that ended before TearDown may have left, as stray files would show up in
    // CheckAll. Removing a folder that is not there is no error.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::create_directories(dir / "templates");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The stream is a temporary, so the file is flushed and closed by the end of the statement,
  // before the library reads it. The subfolder must already exist, because a stream creates none.
  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
};

TEST_F(ContentDir, LoadsFromDiskOnceAndChecksEveryFile) {
  TypeRegistry types = MakeTypes();
  Write("templates/Rig.json", kRig);
  Write("scenes/Course.json", R"({"objects": [{"id": "b", "template": "Rig"}]})");
  Write("scenes/Broken.json", R"({"objects": [{"id": "b", "template": "Rig", "overrides": {"rig": {"layer": "x"}}}]})");
  Write("templates/Loose.json", R"({"objects": [{"id": "a"}, {"id": "b"}]})");
  Write("scenes/notes.txt", "not content");
  ContentLibrary lib(dir.string(), types);
  // Scene faults come before template faults, and files without faults add no entry. The text file
  // is passed over. The bad layer sits in an override, so it is charged to the scene and not to
  // Rig.
  EXPECT_EQ(lib.CheckAll(), (std::vector<std::string>{
                                "scenes/Broken.json: object 'b/rig': layer: expected an integer, got text",
                                "templates/Loose.json: a template holds exactly one root object, found 2"}));
  EXPECT_EQ(lib.CheckFile((dir / "templates/Loose.json").string()).size(), 1u);
  EXPECT_TRUE(lib.CheckFile((dir / "scenes/Course.json").string()).empty());
  // CheckFile takes a path instead of a name, and a missing file comes back as a fault that
  // repeats the path as given.
  EXPECT_EQ(lib.CheckFile((dir / "scenes/None.json").string()),
            (std::vector<std::string>{(dir / "scenes/None.json").string() + ": not found"}));

  Engine engine(test::TestConfig());
  lib.Attach(engine);
  ASSERT_TRUE(engine.LoadSceneNow("Course"));
  std::filesystem::remove_all(dir);  // the documents are cached: no second read
  ASSERT_TRUE(engine.LoadSceneNow("Course"));
  // The instance 'b' has no name of its own, so it is found under the template root's name. Rig
  // was therefore rebuilt from memory as well, not just the scene.
  EXPECT_NE(engine.FindObject("Rig"), nullptr);

  // A missing folder is reported as an ordinary fault in the list; neither building the library
  // nor checking it throws.
  ContentLibrary nowhere((dir / "none").string(), types);
  EXPECT_EQ(nowhere.CheckAll(), (std::vector<std::string>{(dir / "none").string() + ": no content folder there"}));
}

}  // namespace
}  // namespace pr
