#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/character/Locomotion.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/TriggerDispatch.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

// Writes "<step> <object>.<Enter|Stay|Exit>(<other object>)" for every trigger event.
class Listener : public Component {
 public:
  static constexpr std::string_view kTypeName = "Listener";
  std::vector<std::string>* trace = nullptr;
  // Turned off where a test looks at enters and exits alone, since a lasting overlap adds a line
  // per step on each listening side.
  bool staysToo = true;

  // The step is read when the event is heard, so something that happens between steps 1 and 2 is
  // still written as 1. With no trace set the listener stays silent, which lets a test pass null
  // for a side it does not look at.
  void Note(const char* what, Collider& other) {
    if (!trace) return;
    const auto step = Physics(engine()).stepCount();
    trace->push_back(std::to_string(step) + " " + gameObject().name() + "." + what + "(" + other.gameObject().name() + ")");
  }
  void OnTriggerEnter(Collider& o) override { Note("Enter", o); }
  void OnTriggerStay(Collider& o) override {
    if (staysToo) Note("Stay", o);
  }
  void OnTriggerExit(Collider& o) override { Note("Exit", o); }
};

// The size is the full edge length: Vec3(2) at the origin reaches from -1 to 1 on each axis. The
// listener is the first one on the object, so components a test adds later come after it.
SceneObject& TriggerBox(Engine& e, const std::string& name, Vec3 pos, Vec3 size, std::vector<std::string>* trace) {
  SceneObject& o = test::MakeObject(e, name, pos);
  auto& c = o.AddComponent<BoxCollider>();
  c.isTrigger = true;
  c.size = size;
  o.AddComponent<Listener>().trace = trace;
  return o;
}

// A kinematic body carrying a sphere, moved by hand.
SceneObject& Ball(Engine& e, const std::string& name, Vec3 pos, float radius, std::vector<std::string>* trace) {
  SceneObject& o = test::MakeObject(e, name, pos);
  o.AddComponent<SphereCollider>().radius = radius;
  o.AddComponent<Rigidbody>().isKinematic = true;
  o.AddComponent<Listener>().trace = trace;
  return o;
}

// One physics step per call (1/50 s).
void Step(Engine& e) {
  // Ticks until the step count moves, as a tick need not bring a physics step. The step numbers
  // the tests expect hold only while no single tick runs two steps.
  const auto before = Physics(e).stepCount();
  while (Physics(e).stepCount() == before) e.Tick();
}

TEST(Triggers, EnterOnceStayEveryStepExitOnce) {
  std::vector<std::string> trace;
  Engine e(test::TestConfig());
  TriggerBox(e, "zone", Vec3(0), Vec3(2), &trace);
  SceneObject& ball = Ball(e, "ball", Vec3(-3, 0, 0), 0.5f, &trace);
  // Steps of 0.5: centre at -2.5 .. 2.5; it overlaps while |x| < 1.5.
  for (int i = 0; i < 12; ++i) {
    Step(e);
    // Moved after the step, so step k sees the ball after k - 1 moves: step 1 still has it at -3.
    ball.transform().Translate(Vec3(0.5f, 0, 0));
  }
  std::vector<std::string> want;
  // Positions by step: step k sees x = -3 + 0.5 (k - 1).
  for (int k = 1; k <= 12; ++k) {
    const float x = -3.0f + 0.5f * static_cast<float>(k - 1);
    // Box half 1 plus radius 0.5 gives 1.5, and a mere touch does not count. Step 4 sees x = -1.5
    // and is out, step 5 sees -1.0 and enters, step 9 sees 1.0 and is the last stay, step 10 sees
    // 1.5 and exits. Multiples of 0.5 are exact in a float, so the comparison at the edge is too.
    const bool in = std::abs(x) < 1.5f;
    const float prev = x - 0.5f;
    const bool wasIn = k > 1 && std::abs(prev) < 1.5f;
    const std::string s = std::to_string(k) + " ";
    // The step that enters also stays, in that order, while the step that exits has no stay.
    // Within each event the trigger's side hears before the other collider's.
    if (in && !wasIn) want.insert(want.end(), {s + "zone.Enter(ball)", s + "ball.Enter(zone)"});
    if (in) want.insert(want.end(), {s + "zone.Stay(ball)", s + "ball.Stay(zone)"});
    if (!in && wasIn) want.insert(want.end(), {s + "zone.Exit(ball)", s + "ball.Exit(zone)"});
  }
  EXPECT_EQ(trace, want);
}

// Hears enters and exits only.
class Doorbell : public Component {
 public:
  static constexpr std::string_view kTypeName = "Doorbell";
  std::vector<std::string>* trace = nullptr;
  // Unlike Listener this does not check for a null trace, so the trace must be set before the
  // first step that could pair the object.
  void OnTriggerEnter(Collider& o) override { trace->push_back("ring " + o.gameObject().name()); }
  void OnTriggerExit(Collider& o) override { trace->push_back("bye " + o.gameObject().name()); }
};

// The type flags tell apart a component that overrides the stay from one with only enter and exit.
// The zone carries both kinds: the Listener's line comes first, as it was added first, and both
// hear the enter before the stay of the same step goes out. The ball has no trace, so its own side
// adds no lines.
TEST(Triggers, StaysReachOnlyTheComponentsThatHearThemEntersAndExitsReachAll) {
  EXPECT_TRUE(TypeOf<Listener>().hasTriggerStay);
  EXPECT_FALSE(TypeOf<Doorbell>().hasTriggerStay);
  EXPECT_TRUE(TypeOf<Doorbell>().hasTriggerHooks);
  std::vector<std::string> trace;
  Engine e(test::TestConfig());
  SceneObject& zone = TriggerBox(e, "zone", Vec3(0), Vec3(2), &trace);
  zone.AddComponent<Doorbell>().trace = &trace;
  SceneObject& ball = Ball(e, "ball", Vec3(0, 5, 0), 0.3f, nullptr);
  Step(e);
  ball.transform().SetPosition(Vec3(0));
  Step(e);
  Step(e);
  ball.transform().SetPosition(Vec3(0, 5, 0));
  Step(e);
  EXPECT_EQ(trace, (std::vector<std::string>{"2 zone.Enter(ball)", "ring ball", "2 zone.Stay(ball)",
                                             "3 zone.Stay(ball)", "4 zone.Exit(ball)", "bye ball"}));
}

// Who hears a contact follows the components as they come and go in the middle of it:
// one listener, then two, then the first gone, then none (a destroy takes effect at the
// end of its frame, so each change is given a step before the one looked at).
TEST(Triggers, ListenersThatComeAndGoDuringAContactHearFromTheNextStep) {
  std::vector<std::string> trace;
  Engine e(test::TestConfig());
  SceneObject& zone = TriggerBox(e, "zone", Vec3(0), Vec3(2), &trace);
  Ball(e, "ball", Vec3(0), 0.3f, nullptr);
  const auto staysAt = [&](int step) {
    return std::count(trace.begin(), trace.end(), std::to_string(step) + " zone.Stay(ball)");
  };
  Step(e);
  EXPECT_EQ(staysAt(1), 1);
  Listener& second = zone.AddComponent<Listener>();
  second.trace = &trace;
  Step(e);
  EXPECT_EQ(staysAt(2), 2);
  e.Destroy(*zone.GetComponent<Listener>());
  Step(e);
  Step(e);
  EXPECT_EQ(staysAt(4), 1);
  e.Destroy(second);
  Step(e);
  Step(e);
  EXPECT_EQ(staysAt(6), 0);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "1 zone.Enter(ball)"), 1);
}

// The ball reaches 0.3 around its centre and the gate 0.05, so at x = -3 and at x = 3 they are far
// apart. Only looking along the motion between the two steps finds the contact. Enter and exit
// then fall in the same step with no stay between them, and the step after adds nothing.
TEST(Triggers, PassingThroughAThinTriggerInOneStepStillEntersAndExits) {
  std::vector<std::string> trace;
  Engine e(test::TestConfig());
  TriggerBox(e, "gate", Vec3(0), Vec3(0.1f, 4, 4), &trace);
  SceneObject& ball = Ball(e, "ball", Vec3(-3, 0, 0), 0.3f, &trace);
  Step(e);
  ball.transform().SetPosition(Vec3(3, 0, 0));  // through the gate within one step
  Step(e);
  Step(e);
  EXPECT_EQ(trace, (std::vector<std::string>{"2 gate.Enter(ball)", "2 ball.Enter(gate)", "2 gate.Exit(ball)",
                                             "2 ball.Exit(gate)"}));
  // The pass must not leave a pair behind, or the world would still report an overlap with a ball
  // that is 3 units away.
  EXPECT_TRUE(Physics(e).OverlappingPairs().empty());
}

// The same 6 units across a gate as in the test above, but made through the character's
// SetPosition, which must not be swept as motion. Gravity is off so that nothing else moves the
// rig.
TEST(Triggers, PlacingACharacterIsNotPassingThrough) {
  std::vector<std::string> trace;
  Engine e(test::TestConfig());
  TriggerBox(e, "gate", Vec3(0, 1, 0), Vec3(0.1f, 4, 4), &trace);
  SceneObject& rig = test::MakeObject(e, "rig", Vec3(-3, 0, 0));
  auto& loco = rig.AddComponent<Locomotion>();
  loco.gravity = 0.0f;
  SceneObject& col = test::MakeObject(e, "body", Vec3(-3, 1, 0), &rig.transform());
  col.AddComponent<CapsuleCollider>();
  Step(e);
  loco.SetPosition(Vec3(3, 0, 0));
  Step(e);
  Step(e);
  // The streamed front() is evaluated only when the check fails, and then the trace has a first
  // line to show.
  EXPECT_TRUE(trace.empty()) << trace.front();
}

// How an overlap can end other than by moving apart.
enum class Ending { DisableTrigger, DisableOther, DeactivateOther, DestroyOther, DeactivateTrigger };

// Each case starts from a settled overlap in a new engine, ends it one way, and looks at two
// things: the exits heard straight away, and silence in the steps that follow. A side whose object
// is deactivated or destroyed hears nothing itself, while the side that remains still gets its
// exit.
TEST(Triggers, OverlapEndsWithOneExitWhenEitherSideGoesAway) {
  struct Case {
    Ending ending;
    std::vector<std::string> exits;  // what is heard at once
  };
  const std::vector<Case> cases = {
      {Ending::DisableTrigger, {"zone.Exit(ball)", "ball.Exit(zone)"}},
      {Ending::DisableOther, {"zone.Exit(ball)", "ball.Exit(zone)"}},
      {Ending::DeactivateOther, {"zone.Exit(ball)"}},  // the ball's own listener is inactive
      {Ending::DestroyOther, {"zone.Exit(ball)"}},
      {Ending::DeactivateTrigger, {"ball.Exit(zone)"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> trace;
    Engine e(test::TestConfig());
    SceneObject& zone = TriggerBox(e, "zone", Vec3(0), Vec3(2), &trace);
    SceneObject& ball = Ball(e, "ball", Vec3(0), 0.5f, &trace);
    // Without stays the first step leaves exactly the two enters, which the size check below
    // relies on.
    for (auto* l : {zone.GetComponent<Listener>(), ball.GetComponent<Listener>()}) l->staysToo = false;
    Step(e);
    ASSERT_EQ(trace.size(), 2u);
    trace.clear();
    switch (c.ending) {
      case Ending::DisableTrigger: zone.GetComponent<BoxCollider>()->SetEnabled(false); break;
      case Ending::DisableOther: ball.GetComponent<SphereCollider>()->SetEnabled(false); break;
      case Ending::DeactivateOther: ball.SetActive(false); break;
      // This is the one case that ticks before the check; in the others the exit must be heard
      // within the call itself.
      case Ending::DestroyOther: e.Destroy(ball); e.Tick(); break;
      case Ending::DeactivateTrigger: zone.SetActive(false); break;
    }
    std::vector<std::string> heard;
    // Drops the step number, so "1 zone.Exit(ball)" becomes "zone.Exit(ball)".
    for (auto& line : trace) heard.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(heard, c.exits) << "case " << static_cast<int>(c.ending);
    trace.clear();
    // A pair that was still remembered after its exit would be reported a second time in these
    // steps.
    Step(e);
    Step(e);
    EXPECT_TRUE(trace.empty()) << "no late exit, case " << static_cast<int>(c.ending);
  }
}

// Picks up what enters: deactivates the other collider's object at once.
class Picker : public Component {
 public:
  static constexpr std::string_view kTypeName = "Picker";
  // Runs while the enter is being delivered, so the pair ends in the middle of its own events.
  void OnTriggerEnter(Collider& o) override { o.gameObject().SetActive(false); }
};

// The coin's Listener comes before the Picker, so its enter is written before the exit that the
// deactivation sets off. That exit comes before the next pair's enter, not at the end of the step.
// The coin's listener still writes stays, so a stay sent for a pair already ended would show up
// here.
TEST(Triggers, DeactivatingTheOtherSideDuringTheEnterEndsThePairAtOnce) {
  std::vector<std::string> trace;
  Engine e(test::TestConfig());
  SceneObject& zone = TriggerBox(e, "coin", Vec3(0), Vec3(2), &trace);
  zone.AddComponent<Picker>();
  Ball(e, "ball", Vec3(0), 0.5f, &trace);
  Ball(e, "other", Vec3(0.2f, 0, 0), 0.5f, &trace).GetComponent<Listener>()->staysToo = false;
  Step(e);
  Step(e);
  // The ball's own listener went inactive with it; its stay and the rest never come.
  EXPECT_EQ(trace, (std::vector<std::string>{"1 coin.Enter(ball)", "1 coin.Exit(ball)", "1 coin.Enter(other)",
                                             "1 coin.Exit(other)"}));
}

// The exit carries step 1 because disabling takes effect between steps. Step 2 runs with the
// collider off and writes nothing, and step 3 enters anew although the ball never moved.
TEST(Triggers, ReEnablingAColliderEntersAgain) {
  std::vector<std::string> trace;
  Engine e(test::TestConfig());
  SceneObject& zone = TriggerBox(e, "zone", Vec3(0), Vec3(2), &trace);
  zone.GetComponent<Listener>()->staysToo = false;
  SceneObject& ball = Ball(e, "ball", Vec3(0), 0.5f, nullptr);
  Step(e);
  ball.GetComponent<SphereCollider>()->SetEnabled(false);
  Step(e);
  ball.GetComponent<SphereCollider>()->SetEnabled(true);
  Step(e);
  EXPECT_EQ(trace, (std::vector<std::string>{"1 zone.Enter(ball)", "1 zone.Exit(ball)", "3 zone.Enter(ball)"}));
}

TEST(Triggers, ContactsReachTheTriggerTheColliderAndItsBodyRoot) {
  std::vector<std::string> trace;
  Engine e(test::TestConfig());
  TriggerBox(e, "zone", Vec3(0, 1, 0), Vec3(2), &trace);
  // A character rig: the collider that touches triggers is two levels below the root.
  SceneObject& root = test::MakeObject(e, "root", Vec3(0, 5, 0));
  // The Locomotion makes this object the body root, the one that hears along with the collider's
  // own object.
  root.AddComponent<Locomotion>().gravity = 0.0f;
  root.AddComponent<Listener>().trace = &trace;
  SceneObject& model = test::MakeObject(e, "model", Vec3(0, 5, 0), &root.transform());
  model.AddComponent<Listener>().trace = &trace;  // in between: hears nothing
  SceneObject& col = test::MakeObject(e, "collider", Vec3(0, 6, 0), &model.transform());
  col.AddComponent<CapsuleCollider>();
  col.AddComponent<Listener>().trace = &trace;
  for (auto* l : e.FindObjectsOfType<Listener>()) l->staysToo = false;
  Step(e);
  EXPECT_TRUE(trace.empty());
  root.GetComponent<Locomotion>()->SetPosition(Vec3(0, 0, 0));
  Step(e);
  EXPECT_EQ(trace, (std::vector<std::string>{"2 zone.Enter(collider)", "2 collider.Enter(zone)", "2 root.Enter(zone)"}));
  // The test helper delivers the same way.
  trace.clear();
  // Called by hand between steps, so the lines still carry step 2.
  SendTriggerExit(*e.FindObject("zone")->GetComponent<Collider>(), *col.GetComponent<Collider>());
  EXPECT_EQ(trace, (std::vector<std::string>{"2 zone.Exit(collider)", "2 collider.Exit(zone)", "2 root.Exit(zone)"}));
}

// The sensor has no listener of its own, yet the body root above it hears the coin. The coin's
// line names the sensor, the object with the collider, and not the root that carries it.
TEST(Triggers, TwoTriggersPairAndBothRootsHear) {
  std::vector<std::string> trace;
  Engine e(test::TestConfig());
  SceneObject& root = test::MakeObject(e, "root", Vec3(0));
  root.AddComponent<Rigidbody>().isKinematic = true;
  root.AddComponent<Listener>().trace = &trace;
  SceneObject& sensor = test::MakeObject(e, "sensor", Vec3(0), &root.transform());
  sensor.AddComponent<SphereCollider>().isTrigger = true;
  TriggerBox(e, "coin", Vec3(0), Vec3(1), &trace);
  for (auto* l : e.FindObjectsOfType<Listener>()) l->staysToo = false;
  Step(e);
  EXPECT_EQ(trace, (std::vector<std::string>{"1 coin.Enter(sensor)", "1 root.Enter(coin)"}));
}

// Four objects hear one contact: the trigger's object, its root, the solid collider's object and
// its root, in that order. Each is told the collider on the opposite side, so the rig hears "ball"
// and not "carrier". The ball comes to rest inside the hitbox, which is why no exit follows.
TEST(Triggers, ATriggerOnACharacterAndASolidBodyReachBothRoots) {
  std::vector<std::string> trace;
  Engine e(test::TestConfig());
  // A rig whose hitbox is a trigger, and a solid ball on a kinematic body rolling into it.
  SceneObject& rig = test::MakeObject(e, "rig", Vec3(0));
  rig.AddComponent<Locomotion>().gravity = 0.0f;
  rig.AddComponent<Listener>().trace = &trace;
  SceneObject& hitbox = test::MakeObject(e, "hitbox", Vec3(0, 0.9f, 0), &rig.transform());
  hitbox.AddComponent<CapsuleCollider>().isTrigger = true;
  hitbox.AddComponent<Listener>().trace = &trace;
  SceneObject& carrier = test::MakeObject(e, "carrier", Vec3(-4, 1, 0));
  carrier.AddComponent<Rigidbody>().isKinematic = true;
  carrier.AddComponent<Listener>().trace = &trace;
  SceneObject& ball = test::MakeObject(e, "ball", Vec3(-4, 1, 0), &carrier.transform());
  ball.AddComponent<SphereCollider>().radius = 0.5f;
  ball.AddComponent<Listener>().trace = &trace;
  for (auto* l : e.FindObjectsOfType<Listener>()) l->staysToo = false;
  Step(e);
  EXPECT_TRUE(trace.empty());
  carrier.transform().SetPosition(Vec3(0, 1, 0));
  Step(e);
  EXPECT_EQ(trace, (std::vector<std::string>{"2 hitbox.Enter(ball)", "2 rig.Enter(ball)", "2 ball.Enter(hitbox)",
                                             "2 carrier.Enter(hitbox)"}));
}

// Triggers on bodies in a row, along x or along z (the pass sorts them along the axis they
// spread over more), a little off the line: each meets its neighbours and no one else.
TEST(Triggers, MovingTriggersInARowMeetTheirNeighboursOnlyAsTheRowsOrderChanges) {
  for (const Vec3 along : {Vec3(1, 0, 0), Vec3(0, 0, 1)}) {
    SCOPED_TRACE(along.x > 0 ? "along x" : "along z");
    Engine e(test::TestConfig());
    constexpr int kCount = 80;  // past the count where every pair is looked at
    std::vector<std::uint64_t> ids;
    std::vector<SceneObject*> objects;
    // 0.9 m apart, spheres of 0.5 m: neighbours overlap, the next but one do not.
    const auto place = [&](int i) {
      const Vec3 side = Vec3(along.z, 0, along.x) * (0.05f * static_cast<float>(i % 3));
      return along * (0.9f * static_cast<float>(i)) + side;
    };
    for (int i = 0; i < kCount; ++i) {
      SceneObject& o = test::MakeObject(e, "b" + std::to_string(i), place(i));
      o.AddComponent<Rigidbody>().isKinematic = true;
      auto& c = o.AddComponent<SphereCollider>();
      c.isTrigger = true;
      c.radius = 0.5f;
      ids.push_back(c.id());
      objects.push_back(&o);
    }
    // Then the row's order changed a little (neighbours swap places), and all of it (reversed).
    std::vector<int> slot(kCount);
    for (int i = 0; i < kCount; ++i) slot[static_cast<std::size_t>(i)] = i;
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      if (round == 1)
        for (int i = 0; i + 1 < kCount; i += 2) std::swap(slot[static_cast<std::size_t>(i)], slot[static_cast<std::size_t>(i + 1)]);
      if (round == 2) std::reverse(slot.begin(), slot.end());
      for (int i = 0; i < kCount; ++i) objects[static_cast<std::size_t>(i)]->transform().SetPosition(place(slot[static_cast<std::size_t>(i)]));
      // (The step of the move sweeps each one's bounds over both places; the next has them
      // where they are.)
      Step(e);
      Step(e);
      std::vector<std::uint64_t> byPlace(kCount);
      for (int i = 0; i < kCount; ++i) byPlace[static_cast<std::size_t>(slot[static_cast<std::size_t>(i)])] = ids[static_cast<std::size_t>(i)];
      std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
      for (std::size_t i = 0; i + 1 < byPlace.size(); ++i)
        expected.emplace_back(std::min(byPlace[i], byPlace[i + 1]), std::max(byPlace[i], byPlace[i + 1]));
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Physics(e).OverlappingPairs(), expected);
    }
  }
}

TEST(Triggers, StaticCourseAndIgnoredLayersNeverPair) {
  std::vector<std::string> trace;
  Engine e(test::TestConfig());
  TriggerBox(e, "zone", Vec3(0), Vec3(2), &trace);
  SceneObject& wall = test::MakeObject(e, "wall", Vec3(0));  // static, solid, inside the zone
  wall.AddComponent<BoxCollider>();
  SceneObject& ghost = Ball(e, "ghost", Vec3(0), 0.5f, &trace);
  ghost.SetLayer(3);
  Physics(e).IgnoreLayerCollision(0, 3);
  Step(e);
  EXPECT_TRUE(trace.empty());
  // Lifting the ignore is enough for the next step to pair the two, though neither has moved.
  Physics(e).IgnoreLayerCollision(0, 3, false);
  Step(e);
  EXPECT_EQ(trace.size(), 4u);  // ghost: enter and stay on both sides
}

// Here the trigger moves and the solid side stands still, so the motion of either side has to be
// swept. The head passes at heights 0.75 to 1.25, well within the capsule's 0 to 1.8, and ends 4
// units beyond it. The hammer and the col have no listeners and add no lines.
TEST(Triggers, ATriggerOnAMovingBodyMeetsACharacter) {
  std::vector<std::string> trace;
  Engine e(test::TestConfig());
  // A hammer head: a trigger on a kinematic body, swept over a standing character.
  SceneObject& hammer = test::MakeObject(e, "hammer", Vec3(-4, 1, 0));
  hammer.AddComponent<Rigidbody>().isKinematic = true;
  SceneObject& head = test::MakeObject(e, "head", Vec3(-4, 1, 0), &hammer.transform());
  auto& hc = head.AddComponent<BoxCollider>();
  hc.isTrigger = true;
  hc.size = Vec3(0.5f);
  head.AddComponent<Listener>().trace = &trace;
  SceneObject& rig = test::MakeObject(e, "rig", Vec3(0));
  rig.AddComponent<Locomotion>().gravity = 0.0f;
  rig.AddComponent<Listener>().trace = &trace;
  SceneObject& col = test::MakeObject(e, "col", Vec3(0, 0.9f, 0), &rig.transform());
  col.AddComponent<CapsuleCollider>().height = 1.8f;
  for (auto* l : e.FindObjectsOfType<Listener>()) l->staysToo = false;
  Step(e);
  hammer.transform().SetPosition(Vec3(4, 1, 0));  // swings through in one step
  Step(e);
  EXPECT_EQ(trace, (std::vector<std::string>{"2 head.Enter(col)", "2 rig.Enter(head)", "2 head.Exit(col)",
                                             "2 rig.Exit(head)"}));
}

}  // namespace
}  // namespace pr
