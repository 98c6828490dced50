/*
 * Runs ice zones and fake floor tiles in a live engine and checks what they do to characters over
 * time. IceCourse and TileCourse each build a fresh scene in their constructor and expose the
 * observed state through damping() and present(). The tests teleport a character with SetPosition
 * and then let simulated time pass, because contacts show up only once the engine has stepped. The
 * last test skips the simulation and calls the FloordFalse validator directly.
 */
#include <gtest/gtest.h>

#include <functional>

#include "hazards/Deslisarse.h"
#include "hazards/FloordFalse.h"
#include "survival/CourseFixture.h"

namespace pr {
namespace {

// Two overlapping ice zones on a floor: A covers x -4..0, B covers x -2..2.
struct IceCourse {
  Engine e{test::TestConfig()};
  test::Rig rig;
  Deslisarse* ice = nullptr;

  explicit IceCourse(bool bot) {
    Engine::BuildScope scope(e);
    test::MakeFloor(e, Vec3(0), Vec3(40, 1, 40));
    test::MakeZone(e, "HieloA", "friccion", Vec3(-2, 0.5f, 0), Vec3(4, 1, 4));
    test::MakeZone(e, "HieloB", "friccion", Vec3(0, 0.5f, 0), Vec3(4, 1, 4));
    test::MakeZone(e, "Otra", "CheckPoint", Vec3(8, 0.5f, 0), Vec3(4, 1, 4));
    rig = test::MakeCharacter(e, bot ? "Bot" : "Player", Vec3(10, 0, 10), bot ? "Untagged" : "Player");
    // 0.6 differs from the ice value 0.02 and from both off values, so each damping check tells
    // which value is in force.
    rig.locomotion->groundDamping = 0.6f;
    ice = &rig.root->AddComponent<Deslisarse>();
    ice->character = rig.locomotion;
    ice->movimientoHielo = 0.02f;
    ice->oldMovimientoHielo = 0.9f;  // replaced at start
    ice->IsIA = bot;
  }

  float damping() const { return rig.locomotion->groundDamping; }
  // Only x changes, so x alone picks the zone: A is -4..0, B is -2..2 and Otra is 6..10. The short
  // run gives the engine time to see the contacts begin and end before a test reads the damping.
  void StandAt(float x) {
    rig.locomotion->SetPosition(Vec3(x, 0, 0));
    e.RunFor(0.1);
  }
};

TEST(Ice, DampingOnIceAndTheFixedValueOff) {
  for (bool bot : {false, true}) {
    SCOPED_TRACE(bot ? "bot" : "player");
    // The value set on leaving the ice depends on IsIA and is not the 0.6 the character had
    // before, so the earlier damping does not come back.
    const float off = bot ? 0.25f : 0.27f;
    IceCourse c(bot);
    c.e.RunFor(0.1);
    EXPECT_FLOAT_EQ(c.ice->oldMovimientoHielo, off);
    EXPECT_FLOAT_EQ(c.damping(), 0.6f) << "nothing changes before the first ice contact";

    c.StandAt(8);  // a trigger of another tag
    EXPECT_FLOAT_EQ(c.damping(), 0.6f);

    c.StandAt(-1);  // in both zones
    EXPECT_FLOAT_EQ(c.damping(), 0.02f);
    EXPECT_FALSE(c.e.log().Has("Salio del hielo"));

    c.StandAt(1);  // left A, still in B: restored once, then iced again by B
    EXPECT_EQ(c.e.log().Count("Salio del hielo"), 1u);
    EXPECT_FLOAT_EQ(c.damping(), 0.02f);

    // x = 5 lies past B, which ends at 2, and before Otra, which begins at 6. The log is not
    // cleared in between, so a count of 2 means exactly one more exit.
    c.StandAt(5);  // off the ice
    EXPECT_EQ(c.e.log().Count("Salio del hielo"), 2u);
    EXPECT_FLOAT_EQ(c.damping(), off);
  }
}

TEST(Ice, ACharacterSlidesFartherOnIce) {
  // Running along a long lane, then letting go: the distance covered after the release.
  auto slide = [](bool onIce) {
    IceCourse c(false);
    {
      Engine::BuildScope scope(c.e);
      // The lane covers x -18..18 and z 8.5..11.5. A run at z = -10 misses it as well as zones A
      // and B, which reach only z -2..2.
      test::MakeZone(c.e, "HieloLargo", "friccion", Vec3(0, 0.5f, 10), Vec3(36, 1, 3));
    }
    c.rig.locomotion->SetPosition(Vec3(-16, 0, onIce ? 10.0f : -10.0f));
    c.e.RunFor(0.1);
    c.rig.locomotion->SetInput(Vec3(1, 0, 0));
    c.e.RunFor(1.5);
    c.rig.locomotion->SetInput(Vec3(0));
    // The start is read at the release, so speed gained in the run-up counts but the distance
    // covered during it does not.
    const float from = c.rig.root->transform().position().x;
    c.e.RunFor(0.5);
    return c.rig.root->transform().position().x - from;
  };
  const float ice = slide(true), ground = slide(false);
  EXPECT_GT(ice, 2.0f * ground) << ice << " on ice, " << ground << " off it";
}

// A fake tile 4 x 4 with its top at y = 0 over nothing: the solid box first, then the
// trigger that feels touches just above it, and its visible part as a child.
struct TileCourse {
  Engine e{test::TestConfig()};
  SceneObject* tile = nullptr;
  SceneObject* visual = nullptr;
  BoxCollider* solid = nullptr;
  FloordFalse* fake = nullptr;
  test::Rig player, bot;

  TileCourse() {
    Engine::BuildScope scope(e);
    tile = &test::MakeObject(e, "Tile", Vec3(0, -0.5f, 0));
    // The solid collider has to be added before the trigger, since validation looks at the tile's
    // first BoxCollider.
    solid = &tile->AddComponent<BoxCollider>();
    solid->size = Vec3(4, 1, 4);
    auto& feel = tile->AddComponent<BoxCollider>();
    feel.isTrigger = true;
    feel.size = Vec3(4, 1, 4);
    // The centre is relative to the tile at y = -0.5, so the trigger spans y 0..1, right on top of
    // the solid box at -1..0.
    feel.center = Vec3(0, 1, 0);
    visual = &test::MakeObject(e, "Champi", Vec3(0, -0.5f, 0), &tile->transform());
    fake = &tile->AddComponent<FloordFalse>();
    fake->champipropio = visual;
    // Both characters begin 30 units away on x and z, far from the tile's -2..2, so no touch
    // happens until a test moves them.
    player = test::MakeCharacter(e, "Player", Vec3(30, 0, 30));
    bot = test::MakeCharacter(e, "Bot", Vec3(-30, 0, 30), "Untagged", false);
  }

  // Both halves must be on, so a tile that is visible but not solid, or solid but hidden, reads as
  // absent.
  bool present() const { return visual->activeSelf() && solid->enabled(); }
};

TEST(FakeFloor, GivesWayAndComesBackWithOverlappingTouches) {
  TileCourse c;
  c.e.RunFor(0.1);
  c.player.locomotion->SetPosition(Vec3(-1, 0, 0));  // touch at ~0
  c.e.Tick();
  c.e.Tick();
  // The clock is read two ticks after the move, so the times below are slightly off from the touch
  // itself. The checks therefore stay 0.1 s away from the changes near 2 and 3 seconds.
  const double t0 = c.e.time();
  c.e.RunFor(0.5);
  c.bot.locomotion->SetPosition(Vec3(1, 0, 0));  // a bot's touch at ~0.5
  const struct {
    double at;
    // The first touch removes the tile at about 2 s and brings it back at about 3 s. A separate
    // cycle for the bot's touch at 0.5 would keep it away until about 3.5, so present at 3.1 shows
    // that the second touch does not prolong the gap.
    bool present;
  } timeline[] = {{1.9, true}, {2.1, false}, {2.6, false}, {2.9, false}, {3.1, true}, {3.6, true}, {5.0, true}};
  for (const auto& step : timeline) {
    c.e.RunUntil([&] { return c.e.time() >= t0 + step.at; }, 10.0);
    EXPECT_EQ(c.present(), step.present) << "at " << step.at;
  }
  // With the tile gone both fell through.
  EXPECT_LT(c.player.root->transform().position().y, -2.0f);
  EXPECT_LT(c.bot.root->transform().position().y, -2.0f);
}

TEST(FakeFloor, SetupFaultsAreReported) {
  TileCourse c;
  const struct {
    const char* name;
    std::function<void(TileCourse&)> breakIt;
    const char* reason;
  } cases[] = {
      {"no visible part", [](TileCourse& t) { t.fake->champipropio.Reset(); }, "champipropio: is not set"},
      {"trigger first", [](TileCourse& t) { t.solid->isTrigger = true; },
       ": the tile's first BoxCollider is a trigger; it must be the solid part characters stand on"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case breaks its own new tile, so exactly one fault is expected and no case affects
    // another.
    TileCourse t;
    k.breakIt(t);
    Validation v;
    TypeOf<FloordFalse>().validate(*t.fake, v);
    ASSERT_EQ(v.faults().size(), 1u);
    EXPECT_EQ(v.faults()[0].field + ": " + v.faults()[0].reason, k.reason);
  }
  // The tile in c was never altered, which shows that the validator accepts a correct setup.
  Validation ok;
  TypeOf<FloordFalse>().validate(*c.fake, ok);
  EXPECT_TRUE(ok.ok());
}

}  // namespace
}  // namespace pr
