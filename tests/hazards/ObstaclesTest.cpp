/*
 * Runs a spawner in a small scene on engine time, then counts, inspects or moves the objects
 * tagged "Obstaculo". SpawnCourse registers the templates and builds the spawner's holder, and the
 * tests step its engine with RunTo, which takes absolute engine time. They cover spawn timing, the
 * spread of kinds, refusal of bad settings, the streamed field and removal by a zone. Every test
 * builds its own course, so no obstacles or log lines carry over between them.
 */
#include <gtest/gtest.h>

#include <map>

#include "hazards/ManagerObstaculos.h"
#include "hazards/MovimientoObstaculos.h"
#include "platform/net/NetworkView.h"
#include "survival/CourseFixture.h"

namespace pr {
namespace {

// A spawner with the obstacle kinds "Roca", "Tronco" and "Barril" (templates of kinematic
// boxes tagged "Obstaculo"), placed at x = 0, 10, 20.
struct SpawnCourse {
  Engine e{test::TestConfig()};
  ManagerObstaculos* spawner = nullptr;

  // At most 3 kinds, since `kinds` indexes `names`. All three templates are registered even when
  // fewer entries are listed.
  explicit SpawnCourse(float tiempo, int kinds = 3) {
    const char* names[] = {"Roca", "Tronco", "Barril"};
    // The template lambda outlives this loop and keeps only the pointer `n`, which is fine because
    // it points to a string literal.
    for (const char* n : names)
      e.RegisterTemplate(n, [n](Engine& en, Transform* parent) -> SceneObject& {
        SceneObject& o = en.CreateObject(n, parent);
        o.SetTag("Obstaculo");
        // Kinematic bodies ignore gravity, so an obstacle stays where it was spawned until a test
        // moves it.
        o.AddComponent<Rigidbody>().isKinematic = true;
        o.AddComponent<BoxCollider>();
        return o;
      });
    Engine::BuildScope scope(e);
    SceneObject& holder = test::MakeObject(e, "Obstaculos");
    holder.AddComponent<NetworkView>();
    spawner = &holder.AddComponent<ManagerObstaculos>();
    spawner->tiempo = tiempo;
    spawner->pisoFinal = &test::MakeObject(e, "PisoFinal", Vec3(0, -20, 0)).transform();
    for (int i = 0; i < kinds; ++i)
      spawner->obstaculos.emplace_back(&test::MakeObject(e, names[i], Vec3(10.0f * static_cast<float>(i), 5, 0)));
  }

  // Counts spawned copies only: the entries in `obstaculos` share their names but not the tag.
  std::size_t spawned() const { return e.FindObjectsWithTag("Obstaculo").size(); }
  void RunTo(double t) {
    e.RunUntil([&] { return e.time() >= t; }, 100.0);
  }
};

TEST(Obstacles, FirstAfterOneSecondThenOneEveryTiempo) {
  SpawnCourse c(4.0f);
  c.e.Tick();
  const double t0 = c.e.time();  // the spawner's first frame
  EXPECT_TRUE(c.e.log().Has("jajajajaja plebeyos True"));
  const struct {
    double at;
    std::size_t count;
  } timeline[] = {{0.95, 0}, {1.05, 1}, {4.95, 1}, {5.05, 2}, {8.95, 2}, {9.05, 3}};
  // With tiempo 4 the spawns fall at 1, 1 + 4 = 5 and 5 + 4 = 9 seconds after t0; each is checked
  // 0.05 s before and after.
  for (const auto& step : timeline) {
    c.RunTo(t0 + step.at);
    EXPECT_EQ(c.spawned(), step.count) << "at " << step.at;
  }
  // Each one where its kind's entry stands, named by the log.
  for (SceneObject* o : c.e.FindObjectsWithTag("Obstaculo")) {
    const SceneObject* kind = c.e.FindObject(o->name());
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(o->transform().position(), kind->transform().position());
    EXPECT_TRUE(c.e.log().Has("nombreObstaculo " + o->name()));
  }
  // The line is logged once per frame, not once per spawn.
  EXPECT_EQ(c.e.log().Count("jajajajaja plebeyos True"), c.e.frameCount());
}

TEST(Obstacles, KindsAreDrawnUniformly) {
  SpawnCourse c(0.05f);
  // The first spawn comes at about 1 s, then one every 0.05 s: 30 / 0.05 gives about 600 by 31 s.
  // The bound of 590 below leaves some slack for frame timing.
  c.RunTo(31.0);
  std::map<std::string, int> kinds;
  for (SceneObject* o : c.e.FindObjectsWithTag("Obstaculo")) ++kinds[o->name()];
  ASSERT_EQ(kinds.size(), 3u);
  int total = 0;
  for (const auto& [name, n] : kinds) total += n;
  EXPECT_GE(total, 590);
  for (const auto& [name, n] : kinds) {
    // For 600 spawns the share is 200, so 141 to 259 pass. A fair draw has a standard deviation of
    // about 11.5, which makes a chance failure very unlikely.
    EXPECT_GT(n, total / 3 - 60) << name;
    EXPECT_LT(n, total / 3 + 60) << name;
  }
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(c.e.log().Has("numero " + std::to_string(r)));
}

// Each case breaks one field only, so exactly one fault is expected.
TEST(Obstacles, BrokenSpawnerSpawnsNothingAndSaysWhy) {
  const struct {
    float tiempo;
    int kinds;
    const char* logged;
    const char* field;
  } cases[] = {{0.0f, 3, "tiempo must be greater than 0; no obstacles spawned", "tiempo"},
               {-1.0f, 3, "tiempo must be greater than 0; no obstacles spawned", "tiempo"},
               {2.0f, 0, "obstaculos is empty; no obstacles spawned", "obstaculos"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.logged);
    SpawnCourse c(k.tiempo, k.kinds);
    Validation v;
    TypeOf<ManagerObstaculos>().validate(*c.spawner, v);
    ASSERT_EQ(v.faults().size(), 1u);
    EXPECT_EQ(v.faults()[0].field, k.field);
    c.RunTo(5.0);
    EXPECT_EQ(c.spawned(), 0u);
    // A count of 1 after 5 seconds shows the complaint is not repeated per frame, and no timed
    // call may stay queued behind it.
    EXPECT_EQ(c.e.log().Count(std::string("ManagerObstaculos on 'Obstaculos': ") + k.logged), 1u);
    EXPECT_EQ(c.e.pendingTimedCalls(), 0u);
  }
}

TEST(Obstacles, StreamCarriesTiempoFromTheMaster) {
  SpawnCourse c(4.0f);
  c.e.Tick();
  auto* view = c.spawner->gameObject().GetComponent<NetworkView>();
  const NetworkView::StreamParts written = view->WriteStream();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], (std::vector<StreamValue>{4.0f}));
  // A reading peer takes the value it is sent.
  ASSERT_TRUE(view->ReadStream({{StreamValue{2.5f}}}));
  EXPECT_FLOAT_EQ(c.spawner->tiempo, 2.5f);
}

TEST(Obstacles, RemovalZoneDestroysOnlyObstacles) {
  // With tiempo 100 only the spawn at about 1 s happens during this test.
  SpawnCourse c(100.0f);
  test::Rig runner;
  SceneObject* crate = nullptr;
  {
    Engine::BuildScope scope(c.e);
    test::MakeFloor(c.e, Vec3(0, -10, 0), Vec3(40, 1, 40));
    test::MakeZone(c.e, "Fin", "Untagged", Vec3(0, -9, 0), Vec3(4, 2, 4)).gameObject().AddComponent<MovimientoObstaculos>();
    runner = test::MakeCharacter(c.e, "Player", Vec3(10, -10, 10));
    crate = &test::MakeObject(c.e, "Crate", Vec3(-10, -9, -10));
    crate->AddComponent<Rigidbody>().isKinematic = true;
    crate->AddComponent<BoxCollider>();
  }
  c.RunTo(1.2);
  ASSERT_EQ(c.spawned(), 1u);
  // A Ref turns false once its object is destroyed, which is what the check below reads.
  Ref<SceneObject> obstacle = c.e.FindObjectsWithTag("Obstaculo")[0];
  obstacle->transform().SetPosition(Vec3(0, -9, 0));
  // Like the obstacle, the crate is a kinematic box, but it lacks the tag, so the tag has to
  // decide which one goes.
  crate->transform().SetPosition(Vec3(1, -9, 0));
  runner.locomotion->SetPosition(Vec3(-1, -10, 0));
  c.e.RunFor(0.2);
  EXPECT_FALSE(obstacle) << "the obstacle is gone";
  EXPECT_FALSE(crate->isDestroying());
  EXPECT_TRUE(c.e.FindObject("Crate"));
  EXPECT_TRUE(c.e.FindObject("Player"));
}

}  // namespace
}  // namespace pr
