/*
 * Checks how Health reacts to falls, kills and direct damage, and how VirtualJoystick cleans up
 * its axes. The falls are played out in stepped physics, so the landing that Locomotion finds is
 * what feeds the damage; the direct damage and joystick cases need no steps.
 */
#include <gtest/gtest.h>

#include "platform/character/CharacterFixture.h"

namespace pr {
namespace {

using test::Block;
using test::MakeRig;
using test::Steps;

TEST(Health, LandingFromAHeightHurtsOnlyWhenFallDamageApplies) {
  struct Case {
    float height;
    bool applyFallDamage;
    bool invincible;
    bool alive;
    bool hurt;
  };
  const std::vector<Case> cases = {
      {3.0f, true, false, true, false},    // below the damage height
      {12.0f, true, false, true, true},    // hurt, not dead
      {40.0f, true, false, false, true},   // beyond the death height
      {40.0f, false, false, true, false},  // fall damage off
      {40.0f, true, true, true, false},    // invincible
  };
  for (const Case& c : cases) {
    Engine e(test::TestConfig());
    Block(e, "ground", Vec3(0), 0.0f, Vec3(20, 1, 20));
    auto rig = MakeRig(e, Vec3(0, c.height, 0));
    rig.health->applyFallDamage = c.applyFallDamage;
    rig.health->invincible = c.invincible;
    // 250 steps are 5 s, enough for the highest drop to land; the assertion below confirms it
    // before health is judged.
    Steps(e, 250);
    ASSERT_TRUE(rig.loco->IsGrounded()) << c.height;
    EXPECT_EQ(rig.health->IsAlive(), c.alive) << c.height << " " << c.applyFallDamage << c.invincible;
    EXPECT_EQ(rig.health->value() < rig.health->maxHealth, c.hurt) << c.height << " " << c.applyFallDamage << c.invincible;
  }
}

TEST(Health, ADeadCharacterTakesNoInputUntilPlacedBack) {
  Engine e(test::TestConfig());
  Block(e, "ground", Vec3(0), 0.0f, Vec3(40, 1, 40));
  auto rig = MakeRig(e, Vec3(0, 0.01f, 0));
  Steps(e, 5);
  rig.health->Kill();
  EXPECT_FALSE(rig.health->IsAlive());
  // Set once and never repeated: the input has no effect while dead, and the same input moves the
  // character as soon as SetPosition has revived it.
  rig.loco->SetInput(Vec3(1, 0, 0));
  Steps(e, 50);
  EXPECT_NEAR(rig.root->transform().position().x, 0.0f, 1e-5f);
  // Placing the character both revives it and refills its health.
  rig.loco->SetPosition(Vec3(0, 0.01f, 0));
  EXPECT_TRUE(rig.health->IsAlive());
  EXPECT_EQ(rig.health->value(), rig.health->maxHealth);
  Steps(e, 50);
  EXPECT_GT(rig.root->transform().position().x, 3.0f);
}

TEST(Health, InvincibleTakesNoDamageAndBadSettingsAreNamed) {
  Engine e(test::TestConfig());
  SceneObject& o = test::MakeObject(e, "c");
  auto& h = o.AddComponent<Health>();
  h.invincible = true;
  EXPECT_EQ(h.Damage(50.0f), 0.0f);
  h.Kill();
  EXPECT_TRUE(h.IsAlive());
  h.invincible = false;
  // Damage returns what was really taken: 30 of 100 leaves 70, a negative amount takes nothing,
  // and 500 takes only the remaining 70.
  EXPECT_EQ(h.Damage(30.0f), 30.0f);
  EXPECT_EQ(h.Damage(-5.0f), 0.0f);
  EXPECT_EQ(h.Damage(500.0f), 70.0f);
  EXPECT_FALSE(h.IsAlive());

  Health bad;
  // Death at 2 would come before damage starts at 6, so the pair contradicts itself.
  bad.deathFallHeight = 2.0f;
  bad.minFallDamageHeight = 6.0f;
  Validation v;
  Health::Validate(bad, v);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.faults()[0].field, "deathFallHeight");
}

TEST(VirtualJoystick, AxesAreClampedAndUnknownNamesReadZero) {
  Engine e(test::TestConfig());
  auto& j = test::MakeObject(e, "stick").AddComponent<VirtualJoystick>();
  j.SetAxes(2.0f, -0.5f);
  EXPECT_EQ(j.GetAxis("Horizontal"), 1.0f);
  EXPECT_EQ(j.GetAxis("Vertical"), -0.5f);
  // NaN reads as 0 instead of being clamped to either end.
  j.SetAxes(std::nanf(""), -3.0f);
  EXPECT_EQ(j.GetAxis("Horizontal"), 0.0f);
  EXPECT_EQ(j.GetAxis("Vertical"), -1.0f);
  EXPECT_EQ(j.GetAxis("Jump"), 0.0f);
  // Read twice on purpose, so that the count below proves the warning is logged once per name.
  EXPECT_EQ(j.GetAxis("Jump"), 0.0f);
  EXPECT_EQ(e.log().Count("VirtualJoystick: unknown axis 'Jump' (use \"Horizontal\" or \"Vertical\")"), 1u);
}

}  // namespace
}  // namespace pr
