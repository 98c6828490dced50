/*
 * Runs small scenes through an Engine and compares the outcome with figures worked out by hand:
 * falling, rolling and colliding bodies, scripted movers, casts, scene settings and validation. A
 * typical test builds objects with colliders and bodies, lets time pass with Tick or RunFor, then
 * reads transforms, velocities, cast hits or log lines. Moved colliders reach the physics world in
 * its steps, so time must pass before a cast can see them, while a disabled collider is gone for
 * casts at once. A single tick need not contain a physics step, which is why some tests tick twice
 * or watch stepCount.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/TypeRegistry.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Oscillator.h"
#include "platform/physics/PhysicsSettings.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/PlatformMover.h"
#include "platform/physics/Rigidbody.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

// Makes a box collider without a Rigidbody, so it stays where it is put. pos is the centre: with
// the default height of 1, a y of -0.5 puts the top at y 0, the level many tests measure from.
SceneObject& Floor(Engine& e, Vec3 pos = Vec3(0), Vec3 size = Vec3(20, 1, 20)) {
  SceneObject& o = test::MakeObject(e, "floor", pos);
  o.AddComponent<BoxCollider>().size = size;
  return o;
}

TEST(Bodies, ADynamicBoxFallsAndComesToRestOnTheFloor) {
  Engine e(test::TestConfig());
  Floor(e, Vec3(0, -0.5f, 0));
  SceneObject& box = test::MakeObject(e, "crate", Vec3(0, 5, 0));
  box.AddComponent<BoxCollider>();
  auto& rb = box.AddComponent<Rigidbody>();
  // Free fall for 0.3 s gives about 9.81 * 0.3 = 2.9 downwards, well past the 1.0 asked for.
  e.RunFor(0.3);
  EXPECT_LT(rb.velocity().y, -1.0f);
  EXPECT_LT(box.transform().position().y, 5.0f);
  // The box has 4.5 to fall, which takes just under a second, so the rest of the time is for
  // settling. With the default size of 1 its centre rests at half that, 0.5.
  e.RunFor(3.0);
  EXPECT_NEAR(box.transform().position().y, 0.5f, 0.05f);
  EXPECT_NEAR(rb.velocity().y, 0.0f, 0.05f);
}

TEST(Bodies, ABallRollsDownARampAsASolidSphereDoes) {
  Engine e(test::TestConfig());
  const float slope = glm::radians(10.0f);
  SceneObject& ramp = Floor(e, Vec3(0), Vec3(12, 1, 60));
  ramp.transform().SetEulerAngles(Vec3(-10.0f, 0, 0));  // rises towards +z
  // Both vectors are the ramp's own axes after the turn by -10 degrees about x: its up axis tips
  // towards -z, and down runs along the surface towards -z.
  const Vec3 normal(0, std::cos(slope), -std::sin(slope));
  const Vec3 down(0, -std::sin(slope), -std::cos(slope));
  // The start point is 0.51 from the surface along the normal while the radius is 0.5, so the ball
  // begins 0.01 clear of the ramp and no overlap has to be pushed out, which would falsify the
  // speed.
  SceneObject& ball = test::MakeObject(e, "ball", ramp.transform().TransformPoint(Vec3(0, 0.5f, 20)) + 0.51f * normal);
  ball.AddComponent<SphereCollider>().radius = 0.5f;
  auto& rb = ball.AddComponent<Rigidbody>();
  // The mass does not occur in the expected acceleration, so a value other than 1 also shows that
  // it cancels out.
  rb.mass = 20.0f;
  e.RunFor(1.0);
  // Measuring from the end of the first second leaves out the short drop onto the ramp and the
  // start of the roll.
  const float v1 = glm::dot(rb.velocity(), down);
  e.RunFor(1.0);
  // Over one second the difference of the speeds is the acceleration itself: 5/7 * 9.81 * sin(10
  // degrees), about 1.22.
  const float v2 = glm::dot(rb.velocity(), down);
  // Rolling without slipping: 5/7 of the sliding acceleration, spinning at speed / radius.
  EXPECT_NEAR(v2 - v1, 5.0f / 7.0f * 9.81f * std::sin(slope), 0.05f);
  EXPECT_NEAR(glm::length(rb.angularVelocity()), v2 / 0.5f, 0.05f * v2 / 0.5f);
  EXPECT_NEAR(glm::dot(ball.transform().position() - ramp.transform().TransformPoint(Vec3(0, 0.5f, 0)), normal), 0.5f,
              0.02f)
      << "stays on the surface";
}

TEST(Bodies, ABallDroppedOnTheEdgeOfABoxRollsOffOntoTheFloor) {
  Engine e(test::TestConfig());
  Floor(e, Vec3(0, -0.5f, 0));
  Floor(e, Vec3(0, 0.5f, 0), Vec3(2, 1, 2));  // a step; the ball falls on its edge
  // The step reaches to x 1, so the ball's centre is 0.1 beyond the edge while its radius of 0.4
  // still overlaps the step. The contact therefore pushes it outwards, away from the step.
  SceneObject& ball = test::MakeObject(e, "ball", Vec3(1.1f, 3, 0));
  ball.AddComponent<SphereCollider>().radius = 0.4f;
  auto& rb = ball.AddComponent<Rigidbody>();
  e.RunFor(3.0);
  EXPECT_NEAR(ball.transform().position().y, 0.4f, 0.01f);
  // On the floor beside the step, the centre cannot be nearer than the step's side at 1 plus the
  // radius 0.4.
  EXPECT_GT(ball.transform().position().x, 1.0f + 0.4f - 0.01f) << "off the step's side";
  EXPECT_NEAR(rb.velocity().y, 0.0f, 0.02f);
}

TEST(Bodies, BallsThatMeetHeadOnShareTheirMomentum) {
  Engine e(test::TestConfig());
  SceneObject& a = test::MakeObject(e, "a", Vec3(-3, 10, 0));
  SceneObject& b = test::MakeObject(e, "b", Vec3(3, 10, 0));
  a.AddComponent<SphereCollider>().radius = 0.8f;
  b.AddComponent<SphereCollider>().radius = 1.2f;
  auto& ra = a.AddComponent<Rigidbody>();
  auto& rbb = b.AddComponent<Rigidbody>();
  ra.useGravity = rbb.useGravity = false;
  ra.mass = rbb.mass = 20.0f;
  e.Tick();
  // The masses are equal, so the velocities can simply be added: 6 - 2 = 4 before the impact and
  // after it. Without bounce each ball ends near 2.
  ra.SetVelocity(Vec3(6, 0, 0));
  rbb.SetVelocity(Vec3(-2, 0, 0));
  e.RunFor(2.0);
  // Momentum is kept; with no bounce they part only as fast as the overlap is pushed out.
  EXPECT_NEAR(ra.velocity().x + rbb.velocity().x, 4.0f, 0.02f);
  EXPECT_LE(ra.velocity().x, rbb.velocity().x);
  EXPECT_NEAR(rbb.velocity().x - ra.velocity().x, 0.0f, 0.5f);
  // The radii 0.8 and 1.2 add up to 2.0, the smallest distance between the centres without
  // overlap.
  EXPECT_GT(b.transform().position().x - a.transform().position().x, 2.0f - 0.05f) << "not through each other";
  EXPECT_NEAR(a.transform().position().y, 10.0f, 1e-3f);
}

TEST(Bodies, WithoutGravityAVelocityCarriesABodyAtASteadySpeed) {
  Engine e(test::TestConfig());
  SceneObject& plane = test::MakeObject(e, "plane", Vec3(0, 100, 0));
  plane.AddComponent<BoxCollider>().size = Vec3(4, 1, 6);
  auto& rb = plane.AddComponent<Rigidbody>();
  rb.useGravity = false;
  e.Tick();
  rb.SetVelocity(Vec3(0, 0, 10));
  e.RunFor(1.0);
  const Vec3 p = plane.transform().position();
  EXPECT_NEAR(p.y, 100.0f, 1e-3f);
  EXPECT_NEAR(p.z, 10.0f, 0.25f);  // within a step of 1 s at 10 per second
  // Moved by code (a stream read), it goes there and keeps its velocity.
  plane.transform().SetPosition(Vec3(50, 100, 0));
  e.RunFor(0.5);
  EXPECT_NEAR(plane.transform().position().x, 50.0f, 1e-3f);
  EXPECT_NEAR(rb.velocity().z, 10.0f, 1e-3f);
}

TEST(Bodies, ChangingTheCollidersOfAFallingBodyKeepsItWhole) {
  Engine e(test::TestConfig());
  Floor(e, Vec3(0, -0.5f, 0));
  SceneObject& crate = test::MakeObject(e, "crate", Vec3(0, 3, 0));
  auto& box = crate.AddComponent<BoxCollider>();
  auto& rb = crate.AddComponent<Rigidbody>();
  e.RunFor(0.2);
  const CapsuleShape probe{0.4f, 1.8f};
  CastHit hit;
  box.SetEnabled(false);  // a query between steps must not meet the old shape
  // After 0.2 s the crate has fallen from 3 to about 2.8 and would span y 2.3 to 3.3. The sweep at
  // 2.5 crosses that place, so a miss proves that the disabled box has left the queries without a
  // step.
  EXPECT_FALSE(Physics(e).CapsuleCast(probe, Vec3(-3, 2.5f, 0), Vec3(3, 2.5f, 0), hit, nullptr));
  e.RunFor(0.1);
  box.SetEnabled(true);
  e.RunFor(0.1);
  box.isTrigger = true;  // no longer part of the body's shape
  e.RunFor(0.1);
  box.isTrigger = false;
  // The box grows while still in the air: in 0.5 s the crate falls at most about 1.23, to a centre
  // near 1.77, so a half height of 1 still clears the floor and the new shape does not start
  // inside it.
  box.size = Vec3(2.0f);
  e.RunFor(3.0);
  EXPECT_NEAR(crate.transform().position().y, 1.0f, 0.05f) << "rests on the floor with its new size";
  EXPECT_NEAR(rb.velocity().y, 0.0f, 0.05f);
}

TEST(Bodies, ScalingABodyWhileItFallsGivesItsShapeTheNewSize) {
  Engine e(test::TestConfig());
  Floor(e, Vec3(0, -0.5f, 0));
  SceneObject& ball = test::MakeObject(e, "ball", Vec3(0, 3, 0));
  ball.AddComponent<SphereCollider>().radius = 0.5f;
  auto& rb = ball.AddComponent<Rigidbody>();
  e.RunFor(0.3);  // moved by the steps, not by code
  ASSERT_LT(ball.transform().position().y, 3.0f);
  // The collider's radius stays 0.5, but the scale doubles it to 1 in the world, hence the resting
  // height of 1.
  ball.transform().SetLocalScale(Vec3(2.0f));
  e.RunFor(3.0);
  EXPECT_NEAR(ball.transform().position().y, 1.0f, 0.05f) << "rests on the floor with its new size";
  EXPECT_NEAR(rb.velocity().y, 0.0f, 0.05f);
}

TEST(Bodies, AKinematicBodyReportsHowItMoved) {
  Engine e(test::TestConfig());
  SceneObject& lift = test::MakeObject(e, "lift", Vec3(0));
  lift.AddComponent<BoxCollider>();
  auto& rb = lift.AddComponent<Rigidbody>();
  rb.isKinematic = true;
  auto& mover = lift.AddComponent<PlatformMover>();
  mover.points = {Vec3(0), Vec3(0, 10, 0)};
  mover.speed = 2.0f;
  e.RunFor(1.0);
  // The velocity is expected to follow from the mover's motion, as nothing has set it: speed 2
  // along y gives 2, and one second of it a height of 2.
  EXPECT_NEAR(rb.velocity().y, 2.0f, 1e-3f);
  EXPECT_NEAR(lift.transform().position().y, 2.0f, 0.05f);
  rb.SetVelocity(Vec3(100, 0, 0));  // kinematic: whoever moves the object decides
  e.RunFor(0.2);
  EXPECT_NEAR(lift.transform().position().x, 0.0f, 1e-6f);
}

TEST(Bodies, PlatformMoverGoesBackAndForthOrRound) {
  struct Case {
    bool pingPong;
    double seconds;
    Vec3 expected;
  };
  // Three points 2 apart at speed 2: a leg takes 1 s.
  const std::vector<Case> cases = {
      {true, 1.5, Vec3(2, 1, 0)},
      {true, 2.5, Vec3(2, 1, 0)},  // on the way back
      {true, 3.5, Vec3(1, 0, 0)},
      {false, 2.5, Vec3(2 - 0.7071f, 2 - 0.7071f, 0)},  // straight from the last point to the first
      {false, 3.5, Vec3(3 - 2.8284f, 0, 0)},
  };
  // At 2.5 s the platform has gone 5 units. Going back and forth, 4 of them end at (2, 2) and the
  // fifth leads back to (2, 1). Going round, the fifth runs along the diagonal and takes 0.7071
  // off both x and y. At 3.5 s, 7 units less the 4 and the diagonal's 2.8284 leave 0.1716 on the
  // first leg again.
  for (const Case& c : cases) {
    Engine e(test::TestConfig());
    SceneObject& o = test::MakeObject(e, "platform", Vec3(0));
    auto& m = o.AddComponent<PlatformMover>();
    m.points = {Vec3(0), Vec3(2, 0, 0), Vec3(2, 2, 0)};
    m.speed = 2.0f;
    m.pingPong = c.pingPong;
    e.RunFor(c.seconds);
    const Vec3 p = o.transform().position();
    // The margin of 0.06 is what the platform covers in 0.03 s, as the time asked for need not
    // fall exactly on a step.
    EXPECT_NEAR(glm::length(p - c.expected), 0.0f, 0.06f) << c.pingPong << " " << c.seconds << ": " << p.x << "," << p.y;
  }
}

TEST(Bodies, OscillatorSwingsWithinItsAmplitudeAboutItsAxis) {
  Engine e(test::TestConfig());
  SceneObject& h = test::MakeObject(e, "hammer", Vec3(0, 5, 0));
  auto& osc = h.AddComponent<Oscillator>();
  osc.axis = Vec3(0, 0, 1);
  osc.amplitude = 80.0f;
  osc.period = 2.0f;
  osc.phase = 0.25f;  // starts at the far end
  float lo = 1e9f, hi = -1e9f;
  // The ticks must cover at least half a period: the swing starts at one end and reaches the other
  // half a period later.
  for (int i = 0; i < 120; ++i) {
    e.Tick();
    lo = std::min(lo, osc.angle());
    hi = std::max(hi, osc.angle());
    const Vec3 euler = h.transform().eulerAngles();
    EXPECT_NEAR(euler.x, 0.0f, 1e-2f);
    EXPECT_NEAR(euler.y, 0.0f, 1e-2f);
  }
  EXPECT_NEAR(hi, 80.0f, 0.5f);
  EXPECT_NEAR(lo, -80.0f, 0.5f);
  // An axis set later (of any length) is swung about from the next step on.
  osc.axis = Vec3(2, 0, 0);
  e.Tick();
  e.Tick();  // at least one physics step
  // The expected turn uses the unit axis because angleAxis does not normalise: fed with (2, 0, 0)
  // it would double the x part. A match shows that the oscillator scales its axis to length 1
  // itself.
  const Quat want = glm::angleAxis(glm::radians(osc.angle()), Vec3(1, 0, 0));
  const Quat got = h.transform().localRotation();
  EXPECT_NEAR(got.w, want.w, 1e-6f);
  EXPECT_NEAR(got.x, want.x, 1e-6f);
  EXPECT_NEAR(got.y, 0.0f, 1e-6f);
  EXPECT_NEAR(got.z, 0.0f, 1e-6f);
}

TEST(Bodies, ValidationNamesImpossibleSettings) {
  struct Case {
    // The component to be checked must be the last one make adds, as the loop picks it from the
    // back of the list.
    std::function<void(SceneObject&)> make;
    std::string field;  // empty: valid
  };
  // The pairs of cases mark where a rule ends: a box size of 0 is valid but -1 is not, and a mass
  // of 0 is valid only for a kinematic body. ignoreLayerPairs is a flat list read two by two, so
  // three entries are refused, and so is 40 as a layer number.
  const std::vector<Case> cases = {
      {[](SceneObject& o) { o.AddComponent<BoxCollider>().size = Vec3(1, -1, 1); }, "size"},
      {[](SceneObject& o) { o.AddComponent<BoxCollider>().size = Vec3(1, 0, 1); }, ""},
      {[](SceneObject& o) { o.AddComponent<SphereCollider>().radius = -0.1f; }, "radius"},
      {[](SceneObject& o) { o.AddComponent<CapsuleCollider>().height = -2.0f; }, "height"},
      {[](SceneObject& o) { o.AddComponent<Rigidbody>().mass = 0.0f; }, "mass"},
      {[](SceneObject& o) {
         auto& rb = o.AddComponent<Rigidbody>();
         rb.mass = 0.0f;
         rb.isKinematic = true;
       },
       ""},
      {[](SceneObject& o) { o.AddComponent<Rigidbody>().mass = -3.0f; }, "mass"},
      {[](SceneObject& o) { o.AddComponent<Oscillator>().period = 0.0f; }, "period"},
      {[](SceneObject& o) { o.AddComponent<Oscillator>().axis = Vec3(0); }, "axis"},
      {[](SceneObject& o) { o.AddComponent<PlatformMover>().points = {Vec3(0)}; }, "points"},
      {[](SceneObject& o) { o.AddComponent<PhysicsSettings>().ignoreLayerPairs = {1, 2, 3}; }, "ignoreLayerPairs"},
      {[](SceneObject& o) { o.AddComponent<PhysicsSettings>().ignoreLayerPairs = {1, 40}; }, "ignoreLayerPairs"},
  };
  TypeRegistry reg;
  RegisterPhysicsTypes(reg);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Engine e(test::TestConfig());
    Engine::BuildScope scope(e);
    SceneObject& o = e.CreateObject("o");
    cases[i].make(o);
    Component& c = *o.components().back();
    const TypeInfo* t = reg.Find(c.type().name);
    // This has to stop the test, since both t and its validate function are used right after.
    ASSERT_TRUE(t && t->validate) << c.type().name;
    Validation v;
    t->validate(c, v);
    if (cases[i].field.empty()) {
      EXPECT_TRUE(v.ok()) << "case " << i << ": " << (v.ok() ? "" : v.faults()[0].reason);
    } else {
      ASSERT_FALSE(v.ok()) << "case " << i;
      // Only the first fault is compared, so each case should break a single setting.
      EXPECT_EQ(v.faults()[0].field, cases[i].field) << "case " << i;
    }
  }
}

TEST(Bodies, SceneSettingsLastForTheirScene) {
  Engine e(test::TestConfig());
  e.RegisterScene("moon", [](Engine& en) {
    auto& s = en.CreateObject("settings").AddComponent<PhysicsSettings>();
    s.gravity = Vec3(0, -1.6f, 0);
    // One pair, layers 0 and 5. The check below asks for 5 and 0, so the order within a pair must
    // not matter.
    s.ignoreLayerPairs = {0, 5};
  });
  e.RegisterScene("earth", [](Engine&) {});
  ASSERT_TRUE(e.LoadSceneNow("moon"));
  // Read without a tick in between: the settings must hold as soon as LoadSceneNow returns.
  EXPECT_EQ(Physics(e).gravity(), Vec3(0, -1.6f, 0));
  EXPECT_FALSE(Physics(e).LayersCollide(5, 0));
  SceneObject& rock = test::MakeObject(e, "rock", Vec3(0, 10, 0));
  rock.AddComponent<SphereCollider>();
  auto& rb = rock.AddComponent<Rigidbody>();
  e.RunFor(1.0);
  // One second at 1.6 gives a speed of 1.6; under the default gravity it would be near 9.8.
  EXPECT_NEAR(rb.velocity().y, -1.6f, 0.05f);
  ASSERT_TRUE(e.LoadSceneNow("earth"));
  // The second scene has no settings object, so the defaults must be back and nothing of the moon
  // may linger.
  EXPECT_EQ(Physics(e).gravity(), Vec3(0, -9.81f, 0));
  EXPECT_TRUE(Physics(e).LayersCollide(5, 0));
}

TEST(Bodies, ABrokenPlatformSettingIsLoggedAndStandsStill) {
  Engine e(test::TestConfig());
  SceneObject& o = test::MakeObject(e, "p", Vec3(1, 2, 3));
  // No points are set and the speed is 0 as well; the fault looked for in the log is the one about
  // the points.
  o.AddComponent<PlatformMover>().speed = 0.0f;
  e.RunFor(0.5);
  EXPECT_TRUE(e.log().HasSubstring("PlatformMover on 'p': points needs at least 2 points"));
  EXPECT_EQ(o.transform().position(), Vec3(1, 2, 3));
}

TEST(Bodies, AColliderWithABrokenPoseIsHeldStillAndLoggedOnce) {
  Engine e(test::TestConfig());
  SceneObject& box = test::MakeObject(e, "box", Vec3(0, 1, 0));
  box.AddComponent<BoxCollider>();
  e.RunFor(0.1);
  box.transform().SetLocalPosition(Vec3(std::nanf(""), 0, 0));
  e.RunFor(0.5);
  // Half a second holds many steps, each of which meets the same broken pose, yet the message may
  // appear only once.
  EXPECT_EQ(e.log().Count("Physics: collider on 'box' has a pose that is not finite; it is held still"), 1u);
  CastHit hit;
  ASSERT_TRUE(Physics(e).Raycast(Vec3(0, 5, 0), Vec3(0, -5, 0), hit));
  // The box is still hit at its last finite pose: centre at y 1 plus half its size gives 1.5.
  EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
}

TEST(Bodies, RaycastFindsTheNearestSolidAndSkipsTriggers) {
  Engine e(test::TestConfig());
  Floor(e, Vec3(0, -0.5f, 0));
  SceneObject& zone = test::MakeObject(e, "zone", Vec3(0, 2, 0));
  auto& z = zone.AddComponent<BoxCollider>();
  z.isTrigger = true;
  // The trigger spans y 0 to 4, so the ray passes through it before the floor. Were it not
  // skipped, the hit would be at 4.
  z.size = Vec3(4);
  e.Tick();
  e.Tick();
  CastHit hit;
  ASSERT_TRUE(Physics(e).Raycast(Vec3(0, 10, 0), Vec3(0, -10, 0), hit));
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
  EXPECT_EQ(hit.collider->gameObject().name(), "floor");
}

// Same scene, same inputs: the same numbers, bit for bit.
TEST(Bodies, CastsSeeSolidsThatCameWentOrMovedSinceTheLastCast) {
  Engine e(test::TestConfig());
  SceneObject& floor = Floor(e, Vec3(0, -0.5f, 0));
  SceneObject& wall = test::MakeObject(e, "wall", Vec3(0, 1, 10));
  wall.AddComponent<BoxCollider>().size = Vec3(4, 2, 1);
  wall.AddComponent<Rigidbody>().isKinematic = true;
  e.RunFor(0.1);
  const CapsuleShape probe;
  PhysicsWorld& w = Physics(e);
  CastHit hit;
  // Cast positions are the capsule's foot, not its centre: this sweep starts 0.5 above the floor's
  // top and ends 0.5 below it.
  const auto down = [&] { return w.CapsuleCast(probe, Vec3(0, 0.5f, 0), Vec3(0, -0.5f, 0), hit, nullptr); };
  // The foot is kept 0.05 above the floor, so that only the wall can stop this sweep.
  const auto ahead = [&] { return w.CapsuleCast(probe, Vec3(0, 0.05f, 0), Vec3(0, 0.05f, 2), hit, nullptr); };
  ASSERT_TRUE(down());
  EXPECT_EQ(hit.collider, floor.GetComponent<BoxCollider>());
  EXPECT_FALSE(ahead());
  // The wall moves into the way: after the step that moves it, the same casts meet it.
  wall.transform().SetPosition(Vec3(0, 1, 1.5f));
  e.RunFor(0.05);
  ASSERT_TRUE(ahead());
  EXPECT_EQ(hit.collider, wall.GetComponent<BoxCollider>());
  // The wall's near face is at z 1.5 - 0.5 = 1, and the capsule's radius of 0.4 stops it at 0.6, a
  // fraction of 0.3 of the sweep's length of 2.
  EXPECT_NEAR(hit.fraction * 2.0f, 1.5f - 0.5f - 0.4f, 0.02f);
  // The floor goes (at once, between steps): nothing is left under the probe.
  floor.GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_FALSE(down());
}

// Characters cast in turns, more of them than the casts keep close at hand: each one meets
// the solids around itself, also after one of them goes.
TEST(Bodies, CastsInTurnsSeeTheSolidsAroundEachCaster) {
  Engine e(test::TestConfig());
  constexpr int kCasters = 12;
  std::vector<SceneObject*> floors, casters;
  for (int i = 0; i < kCasters; ++i) {
    // The floors are 10 apart and 4 wide, so a caster can only meet its own. Each lies 0.1 lower
    // than the one before, which makes the distance show whose floor was hit.
    floors.push_back(&Floor(e, Vec3(10.0f * i, -0.5f - 0.1f * i, 0), Vec3(4, 1, 4)));
    casters.push_back(&test::MakeObject(e, "caster" + std::to_string(i), Vec3(10.0f * i, 0, 0)));
  }
  e.RunFor(0.05);
  PhysicsWorld& w = Physics(e);
  const CapsuleShape probe;
  for (int round = 0; round < 3; ++round) {
    // By now two rounds have cast onto floor 5, so an answer remembered from them would wrongly
    // still find it.
    if (round == 2) floors[5]->GetComponent<BoxCollider>()->SetEnabled(false);
    // Each caster casts twice running before its turn ends, so an answer is checked both after a
    // change of caster and straight after a cast from the same place.
    for (int i = 0; i < kCasters; ++i)
      for (int again = 0; again < 2; ++again) {
        CastHit hit;
        const float x = 10.0f * i;
        const bool got = w.CapsuleCast(probe, Vec3(x, 0.5f, 0), Vec3(x, -2.0f, 0), hit, casters[i]);
        if (round == 2 && i == 5) {
          EXPECT_FALSE(got) << "caster " << i;
          continue;
        }
        ASSERT_TRUE(got) << "caster " << i << " round " << round;
        EXPECT_EQ(hit.collider, floors[i]->GetComponent<BoxCollider>()) << "caster " << i;
        // For caster 3 the floor's top is at -0.3, so the foot travels 0.8 of the 2.5 it could, a
        // fraction of 0.32.
        EXPECT_NEAR(hit.fraction * 2.5f, 0.5f + 0.1f * i, 2e-3f) << "caster " << i;
      }
  }
}

// The course's solids are not told to move: a step finds what changed up their chain of
// parents (a move, another parent). Their own numbers are read again once marked.
TEST(Bodies, StaticSolidsFollowTheirParentsAndTheirMarkedNumbers) {
  Engine e(test::TestConfig());
  SceneObject& course = test::MakeObject(e, "course", Vec3(0));
  SceneObject& section = e.CreateObject("section", &course.transform());
  SceneObject& elsewhere = test::MakeObject(e, "elsewhere", Vec3(0, 5, 0));
  SceneObject& ledge = e.CreateObject("ledge", &section.transform());
  auto& box = ledge.AddComponent<BoxCollider>();  // top at y 0.5
  PhysicsWorld& w = Physics(e);
  // Ticks until the step counter moves, so that exactly the changes made before the call have been
  // seen by a step, however short a tick is.
  const auto step = [&] {
    const auto before = w.stepCount();
    while (w.stepCount() == before) e.Tick();
  };
  step();
  // Gives the height of the highest solid under x, or -100 for a miss, which is below anything in
  // this scene.
  const auto top = [&](float x) {
    CastHit hit;
    return w.Raycast(Vec3(x, 20, 0), Vec3(x, -20, 0), hit) ? hit.point.y : -100.0f;
  };
  EXPECT_NEAR(top(0), 0.5f, 1e-3f);
  course.transform().SetPosition(Vec3(0, 1, 0));  // two levels up
  step();
  EXPECT_NEAR(top(0), 1.5f, 1e-3f);
  // With false the ledge keeps its local position and jumps to its new parent at y 5, top 5.5. Had
  // it kept its place in the world, the top would still be at 1.5.
  ledge.transform().SetParent(&elsewhere.transform(), false);
  step();
  EXPECT_NEAR(top(0), 5.5f, 1e-3f);
  course.transform().SetPosition(Vec3(0, 3, 0));  // no longer its parent
  // Both the old and the new parent move before the step: only the new one at y 4 may count,
  // giving 4.5.
  elsewhere.transform().SetPosition(Vec3(0, 4, 0));
  step();
  EXPECT_NEAR(top(0), 4.5f, 1e-3f);
  // The height of 3 adds 1.5 to the centre at y 4. Size, center and isTrigger are plain fields, so
  // each write here is followed by MarkShapeDirty to have the step read them again.
  box.size = Vec3(1, 3, 1);
  w.MarkShapeDirty(box);
  step();
  EXPECT_NEAR(top(0), 5.5f, 1e-3f);
  // The box now spans x 1.5 to 2.5, so the ray at x 2 meets it and the one at x 0 finds nothing.
  box.center = Vec3(2, 0, 0);
  w.MarkShapeDirty(box);
  step();
  EXPECT_NEAR(top(2), 5.5f, 1e-3f);
  EXPECT_LT(top(0), 0.0f);
  box.isTrigger = true;  // no longer solid
  w.MarkShapeDirty(box);
  step();
  EXPECT_LT(top(2), 0.0f);
  // The watched chain goes with its objects; what stays keeps moving freely.
  e.Destroy(elsewhere);
  step();
  course.transform().SetPosition(Vec3(0, 2, 0));
  section.transform().SetLocalPosition(Vec3(1, 0, 0));
  step();
  EXPECT_LT(top(2), 0.0f);
}

TEST(Bodies, RunsAreBitIdentical) {
  auto run = [] {
    Engine e(test::TestConfig());
    Floor(e, Vec3(0, -0.5f, 0));
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 8; ++i) {
      // The bodies start 1.1 apart in height and shifted sideways, so they drop onto one another
      // and topple. In such a pile a tiny difference in the order or result of the contacts soon
      // grows into different positions.
      SceneObject& o = test::MakeObject(e, "b" + std::to_string(i), Vec3(0.3f * i, 2.0f + 1.1f * i, 0.2f * i));
      if (i % 2)
        o.AddComponent<SphereCollider>();
      else
        o.AddComponent<BoxCollider>();
      bodies.push_back(&o.AddComponent<Rigidbody>());
    }
    e.RunFor(3.0);
    std::vector<float> out;
    for (Rigidbody* b : bodies) {
      const Vec3 p = b->transform().position();
      out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
  };
  // The floats are compared exactly, with no margin. Each run builds a fresh engine, so anything
  // that leaks from one run into the next would show here as well.
  EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace pr
