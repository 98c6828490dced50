/*
 * Plays falls and checkpoint visits on one engine without a room, and checks where a character is
 * put back, which respawn driver acts and which manager hears of a finish. Course builds the
 * scene; a test adds a driver, lets frames run, moves the character through its Locomotion and
 * reads the position or the log afterwards. The number held by the character's Respawn links the
 * two halves: checkpoint contacts raise it, and a fall uses it as the index into the driver's list
 * of points. The last two tests also call the validation of a badly filled scene directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/TypeInfo.h"
#include "race/ManagerWinner.h"
#include "race/ManagerWinnerOffline.h"
#include "survival/CourseFixture.h"
#include "survival/ManagerReaparecer.h"
#include "survival/Reaparecer.h"
#include "survival/Respawn.h"

namespace pr {
namespace {

// A floor from x -10 to 10, checkpoints 1..3 in a row on it (slot 0 of the row is left for
// a finish or a broken checkpoint), respawn points 0..3 and a fall limit at y = -5. The
// player starts at the origin.
struct Course {
  static constexpr float kLimit = -5.0f;

  std::unique_ptr<Engine> owned = std::make_unique<Engine>(test::TestConfig());
  // Must stay declared after owned: members are initialized in declaration order, and this
  // reference binds to the engine that owned holds.
  Engine& e = *owned;
  test::Rig player;
  Respawn* counter = nullptr;
  std::vector<Ref<Transform>> points;
  SceneObject* limit = nullptr;

  // Builds everything except a driver, which each test adds in the form it needs. The flag goes to
  // the character's Respawn and decides whether a finish is reported to the online or the offline
  // manager.
  explicit Course(bool online = false) {
    Engine::BuildScope scope(e);
    test::MakeFloor(e, Vec3(0), Vec3(20, 1, 20));
    // The name carries the checkpoint number as decimal text, so zone "2" stands for respawn entry
    // 2. The slot only says where it stands.
    for (int k = 1; k <= 3; ++k) Zone(std::to_string(k), k);
    for (int k = 0; k <= 3; ++k)
      points.emplace_back(&test::MakeObject(e, "Point" + std::to_string(k), PointAt(k)).transform());
    limit = &test::MakeObject(e, "PisoFinal", Vec3(0, kLimit, 0));
    player = test::MakeCharacter(e, "Player", Vec3(0));
    counter = &player.root->AddComponent<Respawn>();
    counter->online = online;
  }

  // Points lie along z -8 and zones along z 5, so a character put back does not touch a checkpoint
  // and change its number. PointAt(2) is (0, 0, -8).
  static Vec3 PointAt(int k) { return Vec3(-6.0f + 3.0f * static_cast<float>(k), 0, -8); }
  // Slots are 4 apart and zones 2 wide, so one visit touches one zone. Slots 0 and 4 give x -8 and
  // 8, both still on the floor.
  static Vec3 ZoneAt(int slot) { return Vec3(-8.0f + 4.0f * static_cast<float>(slot), 0, 5); }

  // A trigger named `name` at slot `slot` of the row.
  void Zone(const std::string& name, int slot, const std::string& tag = "CheckPoint") {
    test::MakeZone(e, name, tag, ZoneAt(slot) + Vec3(0, 1, 0), Vec3(2, 2, 2));
  }

  // Walks into the zone at `slot` (placed there) and back out to the start.
  void Visit(int slot) {
    // The character is placed, not walked, so frames must run at each end: first for the trigger
    // to notice it, then for the contact to end, which makes a second visit to the same slot a new
    // entry.
    player.locomotion->SetPosition(ZoneAt(slot));
    e.RunFor(0.1);
    player.locomotion->SetPosition(Vec3(0));
    e.RunFor(0.1);
  }

  // With setPlayer false the driver starts without a character and has to find one by itself. Call
  // it once the points and the limit exist, since it copies references to them.
  Reaparecer& AddReaparecer(bool activo, bool setPlayer = true) {
    Engine::BuildScope scope(e);
    auto& r = test::MakeObject(e, "Respawns").AddComponent<Reaparecer>();
    r.respawns = points;
    r.pisoFinal = &limit->transform();
    r.Activo = activo;
    if (setPlayer) r.jugador = player.root;
    return r;
  }

  Vec3 position() const { return player.root->transform().position(); }

  // Steps off the floor and falls until put back on the floor (or `seconds` pass).
  Vec3 FallAndComeBack(double seconds = 4.0) {
    player.locomotion->SetPosition(Vec3(40, 0, 0));
    // The respawn points have x of 3 or less and the fall happens at x 40, so an x below 20 means
    // the character was moved. On a timeout the falling position is returned and the caller's
    // comparison fails.
    e.RunUntil([&] { return position().x < 20.0f; }, seconds);
    return position();
  }
};

void ExpectNear(Vec3 got, Vec3 want, float tol = 0.05f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST(Respawn, FallBringsTheCharacterBackAtItsHighestCheckpoint) {
  const struct {
    std::vector<int> visits;  // zone slots in order; slot 0 holds the finish
    int number;
  } cases[] = {
      {{}, 0},  // no checkpoint yet: entry 0
      {{1, 2, 3}, 3},
      {{3, 2}, 3},  // running backwards keeps the higher number
      {{2, 2, 1}, 2},
      {{2, 0}, 2},  // the finish does not change the number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.visits));
    // A new course for each case, because the checkpoint number would otherwise carry over from
    // the case before.
    Course course;
    course.Zone("Meta", 0, "winner");
    course.AddReaparecer(true);
    course.e.RunFor(0.1);
    for (int slot : c.visits) course.Visit(slot);
    // For visits 2, 2, 1 the number stays 2: repeating a checkpoint or touching a lower one does
    // not change it.
    EXPECT_EQ(course.counter->getNumeroRespawn(), c.number);

    ExpectNear(course.FallAndComeBack(), Course::PointAt(c.number));
    // Back above the limit, it stays where it was put.
    course.e.RunFor(0.5);
    ExpectNear(course.position(), Course::PointAt(c.number));
  }
}

TEST(Respawn, MovedOnlyStrictlyBelowTheFallLimit) {
  Course course;
  course.AddReaparecer(true);
  course.player.locomotion->gravity = 0.0f;  // hovers where it is put
  course.player.locomotion->SetPosition(Vec3(40, 3, 0));
  // The limit is brought to the character's own height, 3, which gives exact equality without
  // depending on how far a fall gets in one frame.
  course.limit->transform().SetPosition(Vec3(0, 3, 0));
  course.e.RunFor(0.5);
  EXPECT_EQ(course.position(), Vec3(40, 3, 0)) << "exactly at the limit is not fallen";

  course.limit->transform().SetPosition(Vec3(0, 3.01f, 0));
  // One frame is enough for the driver to act. The respawn point at y 0 is itself under the raised
  // limit, so the position is read straight away.
  course.e.Tick();
  ExpectNear(course.position(), Course::PointAt(0));
}

TEST(Respawn, InactiveDriverNeverMovesAnything) {
  Course course;
  Reaparecer& driver = course.AddReaparecer(false);
  // Holds before any frame has run: Activo set to false leaves the component disabled from the
  // start.
  EXPECT_FALSE(driver.enabled());
  course.player.locomotion->SetPosition(Vec3(40, 0, 0));
  course.e.RunFor(3.0);
  EXPECT_LT(course.position().y, -20.0f);
  // x still near 40 shows that the character fell freely past the limit at -5 and was not put back
  // even once.
  EXPECT_GT(course.position().x, 20.0f);
}

TEST(Respawn, DriverFindsTheCharacterTheLocalPeerOwns) {
  Course course;
  {
    // Met first in engine order: a "Player" without a network view, and one tagged else.
    Engine::BuildScope scope(course.e);
    test::MakeObject(course.e, "Decoy", Vec3(50, 0, 0), nullptr, "Player");
  }
  Reaparecer& driver = course.AddReaparecer(true, false);
  course.e.Tick();
  ASSERT_TRUE(driver.jugador);
  EXPECT_EQ(driver.jugador.Get(), course.player.root);
  ExpectNear(course.FallAndComeBack(), Course::PointAt(0));

  // Its character gone, the driver searches again and takes the next one it owns.
  course.e.Destroy(*course.player.root);
  course.e.Tick();
  // The decoy tagged Player is still in the scene, so an empty reference also shows that the tag
  // alone is not enough to be chosen.
  EXPECT_FALSE(driver.jugador);
  test::Rig next;
  {
    Engine::BuildScope scope(course.e);
    next = test::MakeCharacter(course.e, "Player2", Vec3(2, 0, 0));
    next.root->AddComponent<Respawn>();
  }
  course.e.Tick();
  EXPECT_EQ(driver.jugador.Get(), next.root);
}

// ManagerReaparecer is given its character instead of searching for it, and on a respawn also
// applies the rotation of direccionRespawn, here a yaw of 90 degrees.
TEST(Respawn, SceneSetCharacterComesBackTurned) {
  Course course;
  {
    Engine::BuildScope scope(course.e);
    SceneObject& facing = test::MakeObject(course.e, "Direccion");
    facing.transform().SetEulerAngles(Vec3(0, 90, 0));
    auto& m = test::MakeObject(course.e, "Manager").AddComponent<ManagerReaparecer>();
    m.respawns = course.points;
    m.jugador = course.player.root;
    m.pisoFinal = &course.limit->transform();
    m.direccionRespawn = &facing.transform();
  }
  course.e.RunFor(0.1);
  course.Visit(2);
  ExpectNear(course.FallAndComeBack(), Course::PointAt(2));
  EXPECT_NEAR(course.player.root->transform().eulerAngles().y, 90.0f, 0.1f);
}

TEST(Respawn, FinishReachesOnlyTheManagerOfItsKind) {
  const struct {
    bool online;
    bool offlineManager;
    bool onlineHolder;
    bool onlineManager;   // the holder carries a ManagerWinner
    bool reported;        // the offline manager took the arrival
    bool reportedOnline;  // the online manager took it
    const char* logged;   // a part of the error line, or nullptr
  } cases[] = {
      {false, true, true, true, true, false, nullptr},
      {true, true, true, true, false, true, nullptr},
      {true, true, true, false, false, false, "no ManagerWinner on an object named 'ManagerObjetos'"},
      {true, true, false, false, false, false, "no ManagerWinner on an object named 'ManagerObjetos'"},
      {false, false, true, true, false, false, "no ManagerWinnerOffline on an object named 'ManagerObjects'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "online " << c.online << " offline manager " << c.offlineManager
                                      << " online manager " << c.onlineManager);
    Course course(c.online);
    ManagerWinnerOffline* offline = nullptr;
    ManagerWinner* onlineManager = nullptr;
    {
      Engine::BuildScope scope(course.e);
      course.Zone("Meta", 0, "winner");
      // The two holder names differ by one letter pair: the offline manager is looked up on
      // "ManagerObjects", the online one on "ManagerObjetos". Swapping them makes the lookup fail
      // with the logged error.
      if (c.offlineManager) offline = &test::MakeObject(course.e, "ManagerObjects").AddComponent<ManagerWinnerOffline>();
      if (c.onlineHolder) {
        SceneObject& holder = test::MakeObject(course.e, "ManagerObjetos");
        if (c.onlineManager) onlineManager = &holder.AddComponent<ManagerWinner>();
      }
    }
    course.e.RunFor(0.1);
    course.Visit(0);
    // Managers that a case does not build stay null, and for those cases the log line is the
    // evidence.
    if (offline) {
      EXPECT_EQ(offline->ganador, c.reported);
    }
    if (onlineManager) {
      EXPECT_EQ(onlineManager->ordenLlegada.size(), c.reportedOnline ? 1u : 0u);
    }
    if (c.logged) {
      EXPECT_TRUE(course.e.log().HasSubstring(c.logged)) << c.logged;
    }
    // Reaching the finish is not a checkpoint contact, whether or not a manager took the arrival.
    EXPECT_EQ(course.counter->getNumeroRespawn(), 0);
  }
}

TEST(Respawn, BrokenCheckpointsAreReportedAndIgnored) {
  Course course;
  course.Zone("dos", 0);  // not a decimal number
  course.Zone("7", 4);    // no respawn point 7
  Reaparecer& driver = course.AddReaparecer(true);

  Validation v;
  TypeOf<Reaparecer>().validate(driver, v);
  std::vector<std::string> reasons;
  for (const auto& f : v.faults()) reasons.push_back(f.field + ": " + f.reason);
  // The comparison includes the order of the faults. The last one has an empty field name, which
  // is why its text begins with a colon.
  EXPECT_EQ(reasons, (std::vector<std::string>{"respawns: checkpoint 'dos' is not named by a decimal integer",
                                               "respawns: has no entry for checkpoint 7", ": character 'Player' reports its finish to a ManagerWinnerOffline on an object named 'ManagerObjects', and the scene has none"}));

  course.e.RunFor(0.1);
  course.Visit(0);
  EXPECT_EQ(course.counter->getNumeroRespawn(), 0);
  EXPECT_TRUE(course.e.log().HasSubstring("checkpoint 'dos' is not named by a decimal integer; contact ignored"));

  course.Visit(4);
  // The contact counts although the list ends at entry 3. The missing entry only matters once the
  // character falls.
  EXPECT_EQ(course.counter->getNumeroRespawn(), 7);
  course.player.locomotion->SetPosition(Vec3(40, 0, 0));
  course.e.RunFor(3.0);
  EXPECT_GT(course.position().x, 20.0f) << "the fall is ignored";
  // The character spends many frames below the limit in these 3 seconds, yet the message must
  // appear once and not once per frame.
  EXPECT_EQ(course.e.log().Count("Reaparecer on 'Respawns': character 'Player' fell, but respawns has no entry 7 "
                                 "(4 entries); fall ignored"),
            1u);
}

TEST(Respawn, EmptyOrHoledRespawnListsAreReported) {
  Course course;
  Reaparecer& driver = course.AddReaparecer(true);
  // Entry 1 exists but is empty, so it is reported as not set, while checkpoints 2 and 3 lie past
  // the end and are reported as having no entry. No frame runs in this test.
  driver.respawns = {course.points[0], Ref<Transform>()};
  driver.pisoFinal.Reset();
  Validation v;
  TypeOf<Reaparecer>().validate(driver, v);
  std::vector<std::string> reasons;
  for (const auto& f : v.faults()) reasons.push_back(f.field + ": " + f.reason);
  EXPECT_EQ(reasons, (std::vector<std::string>{"pisoFinal: is not set", "respawns: entry 1 is not set",
                                               "respawns: has no entry for checkpoint 2",
                                               "respawns: has no entry for checkpoint 3", ": character 'Player' reports its finish to a ManagerWinnerOffline on an object named 'ManagerObjects', and the scene has none"}));
}

}  // namespace
}  // namespace pr
