#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hazards/LanzarPersonaje.h"
#include "hazards/SeleccionarPosiciones.h"
#include "platform/core/TypeInfo.h"
#include "survival/CourseFixture.h"

namespace pr {
namespace {

// A player on a floor, a hammer (arm turned about z, head tagged "MazoGolpe") and a bumper
// ("Obstaculo" or "Player") waiting off to the side; hits are made by moving a trigger
// onto the player, so contacts come from the real physics step.
struct HammerCourse {
  Engine e{test::TestConfig()};
  test::Rig player;
  LanzarPersonaje* hits = nullptr;
  SceneObject* arm = nullptr;
  SceneObject* head = nullptr;
  SeleccionarPosiciones* axes = nullptr;
  SceneObject* bumper = nullptr;

  HammerCourse(float armZ, bool x, bool y, bool z, Vec3 leftover = Vec3(0), std::string bumperTag = "Obstaculo") {
    Engine::BuildScope scope(e);
    test::MakeFloor(e, Vec3(0), Vec3(60, 1, 60));
    player = test::MakeCharacter(e, "Player", Vec3(0));
    hits = &player.root->AddComponent<LanzarPersonaje>();
    hits->controllPersonaje = player.locomotion;
    hits->fuerzaExterna = leftover;
    arm = &test::MakeObject(e, "Arm", Vec3(0, 10, 20));
    arm->transform().SetEulerAngles(Vec3(0, 0, armZ));
    head = &test::MakeZone(e, "Head", "MazoGolpe", Vec3(0, 10, 20), Vec3(1, 1, 1), &arm->transform()).gameObject();
    axes = &head->AddComponent<SeleccionarPosiciones>();
    axes->x = x;
    axes->y = y;
    axes->z = z;
    bumper = &test::MakeZone(e, "Bumper", bumperTag, Vec3(20, 1, 0), Vec3(1, 1, 1)).gameObject();
  }

  bool ragdoll() const { return player.locomotion->GetAbility(0)->IsActive(); }

  // Moves a trigger onto the player and ticks until its contact has been delivered.
  void Touch(SceneObject& what) {
    what.transform().SetPosition(player.root->transform().position() + Vec3(0, 1, 0));
    const double until = e.time() + 0.05;
    e.RunUntil([&] { return e.time() >= until; }, 1.0);
    what.transform().SetPosition(Vec3(20, 10, 20));
  }

  // The velocity of largest size per axis over the next `seconds`.
  Vec3 PeakVelocity(double seconds) {
    Vec3 peak(0);
    const double end = e.time() + seconds;
    while (e.time() < end) {
      e.Tick();
      const Vec3 v = player.locomotion->velocity();
      for (int i = 0; i < 3; ++i)
        if (std::abs(v[i]) > std::abs(peak[i])) peak[i] = v[i];
    }
    return peak;
  }
};

int Sign(float v) { return v > 1.0f ? 1 : v < -1.0f ? -1 : 0; }

TEST(Hammer, PushesAlongItsAxesWithTheSideFromTheArm) {
  const struct {
    float armZ;
    bool x, y, z;
    Vec3 leftover;
    int sx, sy, sz;  // expected sign of the push per axis (y: upward or not)
  } cases[] = {
      {45, true, false, false, {}, -1, 0, 0},
      {90, true, false, false, {}, 1, 0, 0},
      {88, true, false, false, {}, 1, 0, 0},  // exactly 88 is not "smaller than 88"
      {87.5f, true, false, false, {}, -1, 0, 0},
      {300, true, true, false, {}, 1, 1, 0},
      {45, true, true, false, {}, -1, 1, 0},
      {0, false, false, true, {}, 0, 0, 1},
      {0, false, false, false, {}, 0, 0, 0},
      {0, false, false, false, {0, 0, -30}, 0, 0, -1},  // no flag: the template's push is used
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "arm z " << c.armZ << " flags " << c.x << c.y << c.z);
    HammerCourse course(c.armZ, c.x, c.y, c.z, c.leftover);
    course.e.RunFor(0.2);
    course.Touch(*course.head);
    EXPECT_TRUE(course.ragdoll());
    EXPECT_EQ(course.hits->fuerzaExterna, Vec3(0)) << "the push is used up";
    const Vec3 peak = course.PeakVelocity(0.1);
    EXPECT_EQ(Sign(peak.x), c.sx);
    EXPECT_EQ(peak.y > 1.0f ? 1 : 0, c.sy);
    EXPECT_EQ(Sign(peak.z), c.sz);
  }
}

TEST(Hammer, RagdollTimingOfHitsAndBumps) {
  const struct {
    const char* name;
    std::string bumperTag;
    std::vector<std::pair<double, char>> touches;  // time and 'h'ammer / 'b'ump
    double endsAt;                                  // ragdoll ends this long after the first touch
  } cases[] = {
      {"hammer", "Obstaculo", {{0, 'h'}}, 2.0},
      {"obstacle bump", "Obstaculo", {{0, 'b'}}, 1.0},
      {"player bump", "Player", {{0, 'b'}}, 1.0},
      {"second bump while down changes nothing", "Player", {{0, 'b'}, {0.5, 'b'}}, 1.0},
      {"the bump's stop also ends a later hammer's ragdoll", "Obstaculo", {{0, 'b'}, {0.5, 'h'}}, 1.0},
      {"overlapping hammer stops: the first one ends it", "Player", {{0, 'h'}, {1.5, 'h'}}, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HammerCourse course(45, true, false, false, Vec3(0), c.bumperTag);
    course.e.RunFor(0.2);
    const double start = course.e.time();
    for (const auto& [at, kind] : c.touches) {
      course.e.RunUntil([&] { return course.e.time() >= start + at; }, 5.0);
      course.Touch(kind == 'h' ? *course.head : *course.bumper);
      EXPECT_TRUE(course.ragdoll()) << at;
    }
    course.e.RunUntil([&] { return course.e.time() >= start + c.endsAt - 0.1; }, 5.0);
    EXPECT_TRUE(course.ragdoll()) << "still down just before the stop";
    course.e.RunUntil([&] { return course.e.time() >= start + c.endsAt + 0.1; }, 5.0);
    EXPECT_FALSE(course.ragdoll()) << "up again just after it";
  }
}

TEST(Hammer, AHammerWithoutAxesIsIgnoredWithALogLine) {
  HammerCourse course(45, true, false, false);
  course.e.Destroy(*course.axes);
  course.e.RunFor(0.2);
  course.Touch(*course.head);
  EXPECT_FALSE(course.ragdoll());
  EXPECT_TRUE(course.e.log().Has("LanzarPersonaje on 'Player': hammer 'Head' has no SeleccionarPosiciones; hit ignored"));
  Validation v;
  TypeOf<LanzarPersonaje>().validate(*course.hits, v);
  ASSERT_EQ(v.faults().size(), 1u);
  EXPECT_EQ(v.faults()[0].reason, "hammer collider 'Head' has no SeleccionarPosiciones");
}

}  // namespace
}  // namespace pr
