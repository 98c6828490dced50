/*
 * Drives Locomotion rigs over box courses and compares position, velocity and ground with bounds
 * worked out from the layout. A test lays its blocks in a fresh Engine, makes a rig, gives it
 * input, forces or a new position, and lets Steps run the physics; 50 steps make one second. Input
 * stays in force until it is set again, and several tests rely on that. Besides running, falling
 * and being carried, they cover ragdoll, scene changes, exact repeatability and the refusal of bad
 * settings or commands.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/character/CharacterFixture.h"

namespace pr {
namespace {

using test::Block;
using test::MakeRig;
using test::Steps;

TEST(Locomotion, RunsACourseUnderTheJoystickAndStepsUpALedge) {
  Engine e(test::TestConfig());
  Block(e, "ground", Vec3(0), 0.0f, Vec3(40, 1, 6));
  // Centred on 17 and 20 wide, so the ledge starts at x = 7 and its top lies at 0.25.
  Block(e, "ledge", Vec3(17, 0, 0), 0.25f, Vec3(20, 0.5f, 6));  // a 0.25 step up
  auto rig = MakeRig(e, Vec3(0, 0.5f, 0));
  SceneObject& stick = test::MakeObject(e, "stick");
  auto& joy = stick.AddComponent<VirtualJoystick>();
  // Nothing links this component to the stick; it has to find the joystick in the scene by itself.
  rig.root->AddComponent<JoystickInput>();
  // Half a second to drop the 0.5 units and settle before the run is measured.
  Steps(e, 25);
  EXPECT_TRUE(rig.loco->IsGrounded());
  EXPECT_NEAR(rig.root->transform().position().y, 0.0f, 0.02f);
  joy.SetAxes(1.0f, 0.0f);
  Steps(e, 50);  // 1 s
  EXPECT_NEAR(rig.loco->velocity().x, rig.loco->speed, 0.01f);
  EXPECT_GT(rig.root->transform().position().x, 4.5f);
  EXPECT_NEAR(rig.root->transform().position().z, 0.0f, 1e-4f);
  EXPECT_NEAR(rig.root->transform().eulerAngles().y, 90.0f, 0.5f) << "faces where it runs";
  Steps(e, 100);
  // Past x = 7, so by now it must have climbed the ledge.
  EXPECT_GT(rig.root->transform().position().x, 9.0f);
  EXPECT_NEAR(rig.root->transform().position().y, 0.25f, 0.02f) << "on the ledge";
  // Asserted because groundCollider() is dereferenced next.
  ASSERT_TRUE(rig.loco->IsGrounded());
  EXPECT_EQ(rig.loco->groundCollider()->gameObject().name(), "ledge");
}

TEST(Locomotion, AWallStopsItAndItSlidesAlongIt) {
  Engine e(test::TestConfig());
  Block(e, "ground", Vec3(0), 0.0f, Vec3(40, 1, 40));
  Block(e, "wall", Vec3(3, 0, 0), 3.0f, Vec3(1, 3, 40));  // faces at x = 2.5
  auto rig = MakeRig(e, Vec3(0, 0.01f, 0));
  // Normalised, so the diagonal has length 1 and does not ask for more than full speed.
  rig.loco->SetInput(glm::normalize(Vec3(1, 0, 1)));
  Steps(e, 150);
  const Vec3 p = rig.root->transform().position();
  // The centre can come no closer to the face at 2.5 than the body's radius. The lower bound that
  // follows shows that it did reach the wall.
  EXPECT_LE(p.x, 2.5f - rig.loco->radius + 0.02f);
  EXPECT_GT(p.x, 1.9f);
  EXPECT_GT(p.z, 5.0f) << "slides along the wall";
}

TEST(Locomotion, TheCourseItKnewIsReadAgainWhenItChanges) {
  // It creeps along x (its sweeps learn the course around it), then a wall in its way
  // comes (static or moving with a body), goes or stops counting, and it runs.
  enum Change { MovedIn, Made, MadeKinematic, LayerApart, Removed };
  for (Change change : {MovedIn, Made, MadeKinematic, LayerApart, Removed}) {
    Engine e(test::TestConfig());
    Block(e, "ground", Vec3(0), 0.0f, Vec3(60, 1, 40));
    // The height of 1.5 is half of the wall's 3 units, so the moved wall stands on the ground just
    // like one made by Block.
    const Vec3 across(3, 1.5f, 0);  // faces at x = 2.5
    SceneObject* wall = nullptr;
    if (change != Made && change != MadeKinematic) {
      // For MovedIn the wall starts at z = 15 and covers 10 to 20, well off the path along z = 0.
      wall = &Block(e, "wall", Vec3(3, 0, change == MovedIn ? 15 : 0), 3.0f, Vec3(1, 3, 10));
      // A layer of its own, so that LayerApart can switch off contact with the wall and leave the
      // ground alone.
      wall->SetLayer(3);
    }
    auto rig = MakeRig(e, Vec3(1.5f, 0.01f, 0));
    // A tenth of the full input for 0.6 s moves it a little, enough for its sweeps to take in the
    // surroundings before the change.
    rig.loco->SetInput(Vec3(0.1f, 0, 0));
    Steps(e, 30);
    switch (change) {
      case MovedIn: wall->transform().SetPosition(across); break;
      case Made: wall = &Block(e, "wall", Vec3(3, 0, 0), 3.0f, Vec3(1, 3, 10)); break;
      case MadeKinematic:
        wall = &Block(e, "wall", Vec3(3, 0, 0), 3.0f, Vec3(1, 3, 10));
        // The body turns the static wall into a moving one, which has to be noticed just like a
        // new static box.
        wall->AddComponent<Rigidbody>().isKinematic = true;
        break;
      case LayerApart: Physics(e).IgnoreLayerCollision(0, 3); break;
      case Removed: e.Destroy(*wall); break;
    }
    rig.loco->SetInput(Vec3(1, 0, 0));
    Steps(e, 100);
    const float x = rig.root->transform().position().x;
    if (change == MovedIn || change == Made || change == MadeKinematic)
      EXPECT_NEAR(x, 2.5f - rig.loco->radius, 0.02f) << "stopped by the wall, case " << change;
    else
      EXPECT_GT(x, 8.0f) << "through where the wall stood, case " << change;
  }
}

TEST(Locomotion, SmallerGroundDampingKeepsSlidingLonger) {
  // Returns how far the character travels after its input is released.
  auto slide = [](float damping) {
    Engine e(test::TestConfig());
    Block(e, "ground", Vec3(0), 0.0f, Vec3(200, 1, 10));
    // The floor reaches from -100 to 100, so a start at -90 leaves room for the run-up and the
    // longest slide.
    auto rig = MakeRig(e, Vec3(-90, 0.01f, 0));
    rig.loco->groundDamping = damping;
    rig.loco->SetInput(Vec3(1, 0, 0));
    Steps(e, 150);
    const float released = rig.root->transform().position().x;
    rig.loco->SetInput(Vec3(0));
    Steps(e, 300);
    // Compared exactly: the velocity has to reach zero within 6 s, not just become very small.
    EXPECT_EQ(rig.loco->velocity(), Vec3(0.0f)) << "comes to rest, damping " << damping;
    return rig.root->transform().position().x - released;
  };
  const float ice = slide(0.02f), normal = slide(0.27f), grip = slide(1.0f);
  EXPECT_GT(ice, 3.0f * normal);
  EXPECT_GT(normal, grip);
  EXPECT_GT(ice, 0.0f);
}

TEST(Locomotion, AddForceThrowsARagdollThatTakesNoInput) {
  Engine e(test::TestConfig());
  Block(e, "ground", Vec3(0), 0.0f, Vec3(100, 1, 100));
  auto rig = MakeRig(e, Vec3(0, 0.01f, 0));
  Steps(e, 5);
  // Index 0 is the ragdoll, the only ability here; indices past either end give null instead of
  // failing.
  Ability* ragdoll = rig.loco->GetAbility(0);
  ASSERT_NE(ragdoll, nullptr);
  EXPECT_EQ(rig.loco->GetAbility(1), nullptr);
  EXPECT_EQ(rig.loco->GetAbility(-1), nullptr);
  ragdoll->StartAbility();
  EXPECT_TRUE(ragdoll->IsActive());
  rig.loco->SetInput(Vec3(0, 0, -1));  // ignored while in ragdoll
  rig.loco->AddForce(Vec3(-40, 40, 0));
  // The force takes effect in the next step, so exactly one is run before the velocity is
  // compared.
  Steps(e, 1);
  // Spread over one step, scaled by mass and step time.
  const float dv = 40.0f * e.fixedDeltaTime() / rig.loco->mass;
  EXPECT_NEAR(rig.loco->velocity().x, -dv, 1e-3f);
  // The upward part has already lost one step of gravity. With steps of 0.02 s, the force of 40
  // adds 0.8 divided by the mass.
  EXPECT_NEAR(rig.loco->velocity().y, dv - rig.loco->gravity * e.fixedDeltaTime(), 1e-3f);
  EXPECT_FALSE(rig.loco->IsGrounded());
  float top = 0.0f;
  // Contact counts only from i = 6 on, so the take-off cannot end the loop early; 150 steps are
  // the upper limit.
  for (int i = 0; i < 150 && !(i > 5 && rig.loco->IsGrounded()); ++i) {
    Steps(e, 1);
    top = std::max(top, rig.root->transform().position().y);
  }
  EXPECT_GT(top, 2.0f);
  EXPECT_TRUE(rig.loco->IsGrounded()) << "falls back down";
  const Vec3 landed = rig.root->transform().position();
  EXPECT_LT(landed.x, -5.0f);
  EXPECT_NEAR(landed.z, 0.0f, 1e-4f) << "the input did not steer";
  ragdoll->StopAbility(true);
  EXPECT_FALSE(ragdoll->IsActive());
  // The input given before the throw is still in force and takes over once the ragdoll ends, which
  // is why z now falls.
  Steps(e, 50);
  EXPECT_LT(rig.root->transform().position().z, landed.z - 2.0f) << "input works again";
}

TEST(Locomotion, FallsOffTheEdgeAndIsPlacedBack) {
  Engine e(test::TestConfig());
  Block(e, "ground", Vec3(0), 0.0f, Vec3(10, 1, 10));
  auto rig = MakeRig(e, Vec3(0, 0.01f, 0));
  rig.root->transform().SetEulerAngles(Vec3(0, 30, 0));
  // Without turning, the yaw of 30 is kept while it runs along x, so the later check can tell that
  // SetPosition leaves the rotation alone.
  rig.loco->turnSpeed = 0.0f;
  rig.loco->SetInput(Vec3(1, 0, 0));
  // The floor ends at x = 5, which a run of 2 s passes with time left to fall.
  Steps(e, 100);
  EXPECT_FALSE(rig.loco->IsGrounded());
  EXPECT_LT(rig.root->transform().position().y, -3.0f);
  // Cleared so that it lands where it is placed; the check on x below depends on this.
  rig.loco->SetInput(Vec3(0));
  rig.loco->SetPosition(Vec3(0, 0.5f, 0));
  EXPECT_EQ(rig.root->transform().position(), Vec3(0, 0.5f, 0));
  EXPECT_EQ(rig.loco->velocity(), Vec3(0.0f)) << "placement resets the motion";
  EXPECT_NEAR(rig.root->transform().eulerAngles().y, 30.0f, 1e-3f) << "rotation kept";
  Steps(e, 30);
  EXPECT_TRUE(rig.loco->IsGrounded());
  EXPECT_NEAR(rig.root->transform().position().x, 0.0f, 1e-5f);
  rig.loco->SetPositionAndRotation(Vec3(2, 0.5f, 1), QuatFromEuler(Vec3(0, 270, 0)));
  EXPECT_EQ(rig.root->transform().position(), Vec3(2, 0.5f, 1));
  EXPECT_NEAR(rig.root->transform().eulerAngles().y, 270.0f, 1e-3f);
}

TEST(Locomotion, NeverFallsThroughTheStaticCourse) {
  struct Case {
    float dropHeight;
    float floorThickness;
  };
  // The floors are thinner than one step of a fast fall: at 200 units per second a step of 0.02 s
  // covers 4 units. Testing the end position alone would miss them, so the movement has to be
  // swept.
  for (const Case c : {Case{100.0f, 0.05f}, Case{300.0f, 0.2f}, Case{20.0f, 0.01f}}) {
    Engine e(test::TestConfig());
    Block(e, "floor", Vec3(0), 0.0f, Vec3(10, c.floorThickness, 10));
    auto rig = MakeRig(e, Vec3(0, c.dropHeight, 0));
    // Keeps the landing from killing the character, so that only the ground contact is tested.
    rig.health->invincible = true;
    rig.loco->maxFallSpeed = 200.0f;
    Steps(e, 600);
    EXPECT_TRUE(rig.loco->IsGrounded()) << c.dropHeight;
    EXPECT_NEAR(rig.root->transform().position().y, 0.0f, 0.02f) << c.dropHeight;
  }
}

TEST(Locomotion, AStandingCharacterFallsWhenTheFloorUnderItGoesAway) {
  for (const bool deactivate : {false, true}) {
    Engine e(test::TestConfig());
    Block(e, "ground", Vec3(0), -10.0f, Vec3(20, 1, 20));
    SceneObject& tile = Block(e, "tile", Vec3(0), 0.0f, Vec3(2, 0.2f, 2));
    auto rig = MakeRig(e, Vec3(0, 0.5f, 0));
    Steps(e, 30);
    ASSERT_TRUE(rig.loco->IsGrounded());
    // Two ways to lose the floor, the whole object or just its collider. The character has no
    // input, so the missing support alone must set it falling.
    if (deactivate)
      tile.SetActive(false);
    else
      tile.GetComponent<BoxCollider>()->SetEnabled(false);
    Steps(e, 100);
    EXPECT_NEAR(rig.root->transform().position().y, -10.0f, 0.02f) << deactivate;
    EXPECT_EQ(rig.loco->groundCollider()->gameObject().name(), "ground") << deactivate;
  }
}

TEST(Locomotion, PlacedPartlyInsideTheFloorItComesOutOnTop) {
  Engine e(test::TestConfig());
  Block(e, "ground", Vec3(0), 0.0f, Vec3(10, 2, 10));
  auto rig = MakeRig(e, Vec3(0, 0.5f, 0));
  Steps(e, 10);
  // Puts the feet 0.3 below the top of a floor 2 units thick, so the way out must lead up and not
  // through.
  rig.loco->SetPosition(Vec3(1, -0.3f, 1));
  Steps(e, 20);
  EXPECT_TRUE(rig.loco->IsGrounded());
  EXPECT_NEAR(rig.root->transform().position().y, 0.0f, 0.02f);
}

TEST(Locomotion, AtRestItsHeightDoesNotChangeByABit) {
  Engine e(test::TestConfig());
  // Uneven heights and offsets, so that rounding would show if the ground contact were worked out
  // anew with a slightly different result.
  Block(e, "ground", Vec3(0.3f, 0, 0.7f), 0.123f, Vec3(10, 1, 10));
  auto rig = MakeRig(e, Vec3(0.05f, 3, 0.05f));
  rig.loco->SetInput(Vec3(0.3f, 0, 0.2f));
  Steps(e, 100);
  rig.loco->SetInput(Vec3(0));
  // Two seconds without input, so that the position taken next is truly at rest.
  Steps(e, 100);
  const Vec3 rest = rig.root->transform().position();
  for (int i = 0; i < 50; ++i) {
    Steps(e, 1);
    // An exact comparison: drift in the last bit of a float fails the test.
    ASSERT_EQ(rig.root->transform().position(), rest) << "step " << i;
  }
}

TEST(Locomotion, StandsOnAndIsCarriedByAMovingPlatform) {
  Engine e(test::TestConfig());
  // Half of the 0.5 thickness below zero, so the top face starts at y = 0, under the character's
  // feet.
  SceneObject& lift = test::MakeObject(e, "lift", Vec3(0, -0.25f, 0));
  lift.AddComponent<BoxCollider>().size = Vec3(4, 0.5f, 4);
  lift.AddComponent<Rigidbody>().isKinematic = true;
  auto& mover = lift.AddComponent<PlatformMover>();
  mover.points = {Vec3(0, -0.25f, 0), Vec3(6, 1.75f, 0)};
  mover.speed = 1.0f;
  auto rig = MakeRig(e, Vec3(0, 0.01f, 0));
  Steps(e, 250);  // 5 s: about 5 of the 6.3 units
  const Vec3 lp = lift.transform().position();
  const Vec3 cp = rig.root->transform().position();
  EXPECT_GT(lp.x, 4.0f);
  EXPECT_TRUE(rig.loco->IsGrounded());
  // The rig gets no input, so all of its travel comes from the platform.
  EXPECT_NEAR(cp.x, lp.x, 0.1f) << "carried along";
  EXPECT_NEAR(cp.y, lp.y + 0.25f, 0.05f) << "stands on top";
}

TEST(Locomotion, AKinematicBodyPushesItAside) {
  Engine e(test::TestConfig());
  Block(e, "ground", Vec3(0), 0.0f, Vec3(40, 1, 40));
  SceneObject& pusher = test::MakeObject(e, "pusher", Vec3(-3, 1, 0));
  pusher.AddComponent<BoxCollider>().size = Vec3(1, 2, 4);
  pusher.AddComponent<Rigidbody>().isKinematic = true;
  auto& mover = pusher.AddComponent<PlatformMover>();
  mover.points = {Vec3(-3, 1, 0), Vec3(5, 1, 0)};
  mover.speed = 2.0f;
  // One way only, so the pusher does not turn back during the test.
  mover.pingPong = false;
  auto rig = MakeRig(e, Vec3(0, 0.01f, 0));
  Steps(e, 150);  // the pusher passes x = 0 at 1.5 s and reaches 3
  // The pusher is 1 wide, so its front face lies 0.5 ahead of its centre and the character has to
  // be beyond that face.
  EXPECT_GT(rig.root->transform().position().x, pusher.transform().position().x + 0.5f);
}

TEST(Locomotion, RunsAreBitIdentical) {
  auto run = [] {
    Engine e(test::TestConfig());
    Block(e, "ground", Vec3(0), 0.0f, Vec3(40, 1, 40));
    Block(e, "bump", Vec3(4, 0, 1), 0.2f, Vec3(2, 0.4f, 2));
    std::vector<float> out;
    std::vector<test::Rig> rigs;
    // Started 1 unit apart, so the characters are close enough to get in each other's way, and
    // that has to repeat exactly too.
    for (int i = 0; i < 4; ++i) rigs.push_back(MakeRig(e, Vec3(i * 1.0f, 0.5f, 0), "r" + std::to_string(i)));
    for (int s = 0; s < 200; ++s) {
      for (std::size_t i = 0; i < rigs.size(); ++i)
        rigs[i].loco->SetInput(Vec3(std::sin(s * 0.05f + i), 0, std::cos(s * 0.03f)));
      if (s == 50) rigs[1].loco->AddForce(Vec3(10, 30, 0));
      Steps(e, 1);
    }
    for (auto& r : rigs) {
      const Vec3 p = r.root->transform().position();
      out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
  };
  // Each run builds a fresh engine, and the floats are compared without tolerance, so a result
  // that depends on addresses or leftover state would fail.
  EXPECT_EQ(run(), run());
}

TEST(Locomotion, TheHealthItHasNowDecidesWhetherItTakesInput) {
  Engine e(test::TestConfig());
  Block(e, "ground", Vec3(0), 0.0f, Vec3(100, 1, 100));
  auto rig = MakeRig(e, Vec3(0, 0.01f, 0));
  rig.loco->SetInput(Vec3(1, 0, 0));
  // The input is set once above and stays on, so each answer depends only on the Health present at
  // that moment.
  auto moves = [&] {
    Steps(e, 60);  // what it did before has died down
    return rig.loco->velocity().x > 1.0f;
  };
  EXPECT_TRUE(moves());
  rig.health->Kill();
  EXPECT_FALSE(moves()) << "dead";
  e.Destroy(*rig.health);
  // One step lets the removal take effect before the movement is judged.
  Steps(e, 1);
  EXPECT_TRUE(moves()) << "no Health any more";
  rig.root->AddComponent<Health>().Kill();
  EXPECT_FALSE(moves()) << "a dead Health added later";
}

TEST(Locomotion, BadSettingsAreNamedAndTheCharacterStandsStill) {
  struct Case {
    std::function<void(Locomotion&)> set;
    std::string field;
  };
  const std::vector<Case> cases = {
      {[](Locomotion& l) { l.mass = 0.0f; }, "mass"},
      {[](Locomotion& l) { l.radius = -1.0f; }, "radius"},
      {[](Locomotion& l) { l.height = 0.5f; }, "height"},
      {[](Locomotion& l) { l.groundDamping = 1.5f; }, "groundDamping"},
      {[](Locomotion& l) { l.speed = -2.0f; }, "speed"},
      {[](Locomotion& l) { l.maxSlope = 90.0f; }, "maxSlope"},
  };
  for (const Case& c : cases) {
    Engine e(test::TestConfig());
    SceneObject* root;
    {
      Engine::BuildScope scope(e);
      root = &test::MakeObject(e, "bot", Vec3(0, 5, 0));
      // Set inside the scope, so the bad value is in place before the component checks itself and
      // logs the fault asserted below.
      c.set(root->AddComponent<Locomotion>());
    }
    Validation v;
    Locomotion::Validate(*root->GetComponent<Locomotion>(), v);
    ASSERT_FALSE(v.ok()) << c.field;
    EXPECT_EQ(v.faults()[0].field, c.field);
    EXPECT_TRUE(e.log().HasSubstring("Locomotion on 'bot': " + c.field)) << c.field;
    root->GetComponent<Locomotion>()->SetInput(Vec3(1, 0, 0));
    Steps(e, 10);
    // There is no floor under y = 5, so an exact match shows that even gravity is left out for a
    // badly configured character.
    EXPECT_EQ(root->transform().position(), Vec3(0, 5, 0)) << c.field;
  }
}

TEST(Locomotion, NonFiniteCommandsAreRefused) {
  Engine e(test::TestConfig());
  Block(e, "ground", Vec3(0), 0.0f, Vec3(40, 1, 40));
  auto rig = MakeRig(e, Vec3(0, 0.01f, 0));
  const float nan = std::nanf("");
  rig.loco->SetInput(Vec3(nan, 0, 1));
  rig.loco->AddForce(Vec3(0, INFINITY, 0));
  rig.loco->SetPosition(Vec3(nan));
  Steps(e, 10);
  const Vec3 p = rig.root->transform().position();
  // One bad value taken in would spread through the following steps, so the position is checked
  // after ten of them.
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  EXPECT_EQ(e.log().Count("Locomotion on 'player': input is not finite; ignored"), 1u);
  EXPECT_TRUE(e.log().HasSubstring("force is not finite"));
  EXPECT_TRUE(e.log().HasSubstring("position is not finite"));
}

}  // namespace
}  // namespace pr

namespace pr {
namespace {

TEST(Locomotion, ASurvivingCharacterLandsOnTheNextSceneNotTheOld) {
  Engine e(test::TestConfig());
  e.RegisterScene("A", [](Engine& en) { Block(en, "floorA", Vec3(0), 0.0f, Vec3(20, 1, 20)); });
  // 5 units lower than floor A, so the height alone tells whether it stands on the new floor or
  // still on the old one.
  e.RegisterScene("B", [](Engine& en) { Block(en, "floorB", Vec3(0), -5.0f, Vec3(20, 1, 20)); });
  ASSERT_TRUE(e.LoadSceneNow("A"));
  auto rig = MakeRig(e, Vec3(0, 0.5f, 0));
  rig.root->DontDestroyOnLoad();
  Steps(e, 30);
  ASSERT_TRUE(rig.loco->IsGrounded());
  EXPECT_NEAR(rig.root->transform().position().y, 0.0f, 0.02f);
  ASSERT_TRUE(e.LoadSceneNow("B"));
  // Two seconds to let go of the removed floor, fall the 5 units and land.
  Steps(e, 100);
  EXPECT_TRUE(rig.loco->IsGrounded());
  EXPECT_NEAR(rig.root->transform().position().y, -5.0f, 0.02f);
  EXPECT_EQ(rig.loco->groundCollider()->gameObject().name(), "floorB");
}

}  // namespace
}  // namespace pr
