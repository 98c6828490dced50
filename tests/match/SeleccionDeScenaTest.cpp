/*
 * Plays whole matches on a real Engine to test the record that carries a match from scene to
 * scene. The home scene builds the SeleccionDeScena, then each step uses the scene's CambioScene,
 * or calls GoScene directly where there is none, and ticks so that the requested load takes place.
 * Since the record outlives the loads, the tests read its count, played list and drawn bots after
 * each step, next to the Score pref and the log. Other cases reset it through LeaveRoomOffline,
 * enter home again, or give it lists too short to draw from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "match/CambioScene.h"
#include "match/LeaveRoomOffline.h"
#include "match/SeleccionDeScena.h"
#include "platform/store/Prefs.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

const std::vector<std::string> kCourses = {"CursoA", "CursoB", "CursoC"};
const std::vector<std::string> kNames = {"Ana", "Beto", "Cira", "Dani", "Eli", "Fede", "Gus", "Hugo", "Ines", "Juan"};

// A home scene holding the record on "CambioScena", three empty courses and a podium.
struct MatchFixture {
  // The fixed seed makes the draws repeatable; ResetStartsANewMatchWithNewBots relies on this
  // value.
  Engine e{test::TestConfig(7)};
  std::vector<std::string> offline = kCourses;
  std::vector<std::string> names = kNames;

  MatchFixture() {
    // The builder reads offline and names when the scene loads, so a test can change them after
    // construction but before LoadSceneNow. It holds this, so the fixture must stay where it was
    // built.
    e.RegisterScene("InicioPedestal2", [this](Engine& en) {
      auto& rec = en.CreateObject("CambioScena").AddComponent<SeleccionDeScena>();
      rec.seleccionScenaOffline = offline;
      rec.numSkinIA.assign(6, 0);
      rec.nombresIA = names;
    });
    for (const auto& c : kCourses)
      e.RegisterScene(c, [](Engine& en) { en.CreateObject("Next").AddComponent<CambioScene>(); });
    e.RegisterScene("PedestalWinner", [](Engine& en) { en.CreateObject("Podium"); });
  }
  SeleccionDeScena& record() { return *e.FindObjectOfType<SeleccionDeScena>(); }
  void Next() {  // a course's "next" control, then the load at the end of the frame
    // Home and the podium hold no CambioScene, so there the record is called directly; in a course
    // the control has to find the record itself.
    if (auto* c = e.FindObjectOfType<CambioScene>())
      c->CambiarScena();
    else
      record().GoScene();
    // Until this tick the load is only requested; after it the callers can read the new scene
    // name.
    e.Tick();
  }
};

TEST(SeleccionDeScena, AMatchPlaysEachCourseOnceThenThePodium) {
  MatchFixture f;
  ASSERT_TRUE(f.e.LoadSceneNow("InicioPedestal2"));
  // Starting from 4 shows both that the courses leave the value alone and that each podium call
  // adds one: 5, then 6.
  f.e.prefs().SetInt("Score", 4);
  std::vector<std::string> played;
  std::vector<int> skins;
  std::vector<std::string> botNames;
  for (int course = 1; course <= 3; ++course) {
    f.Next();
    played.push_back(f.e.sceneName());
    EXPECT_EQ(f.record().countMapas, course);
    EXPECT_TRUE(f.record().gameObject().survivesLoads());
    // The first course supplies the reference; the later ones must still show the same draws.
    if (course == 1) {
      skins = f.record().numSkinIA;
      botNames = f.record().nombresGuardaPartida;
    }
    EXPECT_EQ(f.record().numSkinIA, skins) << "looks drawn once per match";
    EXPECT_EQ(f.record().nombresGuardaPartida, botNames) << "names drawn once per match";
    EXPECT_EQ(f.e.prefs().GetInt("Score"), 4) << "no Score before the match ends";
  }
  // The course order is random, so a sorted copy is compared with kCourses, which is already in
  // order. A repeated or left out course would show up here, while yaSeleccionados must match the
  // order of play.
  std::vector<std::string> sorted = played;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, kCourses);
  EXPECT_EQ(f.record().yaSeleccionados, played);
  ASSERT_EQ(botNames.size(), 6u);
  // A set drops duplicates, so six entries left means six different names.
  EXPECT_EQ(std::set<std::string>(botNames.begin(), botNames.end()).size(), 6u);
  for (int s : skins) {
    EXPECT_GE(s, 0);
    EXPECT_LT(s, 10);
  }

  // The count already stands at 3, so this fourth step goes to the podium instead of drawing a
  // course.
  f.Next();
  EXPECT_EQ(f.e.sceneName(), "PedestalWinner");
  EXPECT_EQ(f.e.prefs().GetInt("Score"), 5);
  EXPECT_EQ(f.record().countMapas, 3) << "no course loaded after the last";
  f.Next();  // before the reset the podium call repeats
  EXPECT_EQ(f.e.prefs().GetInt("Score"), 6);
}

TEST(SeleccionDeScena, DrawLogsTheCountBeforeEveryDraw) {
  MatchFixture f;
  ASSERT_TRUE(f.e.LoadSceneNow("InicioPedestal2"));
  f.Next();
  // Nothing has been played at the first draw, so it cannot hit a repeat and logs exactly once.
  // Later draws can, hence the lower bounds below.
  EXPECT_EQ(f.e.log().Count("0"), 1u);
  f.Next();
  f.Next();
  // Redraws of an already played course log again with the same count.
  EXPECT_GE(f.e.log().Count("1"), 1u);
  EXPECT_GE(f.e.log().Count("2"), 1u);
  // The three draws start from counts 0, 1 and 2; a "3" would mean a draw for a fourth course.
  EXPECT_EQ(f.e.log().Count("3"), 0u);
}

TEST(SeleccionDeScena, ResetStartsANewMatchWithNewBots) {
  MatchFixture f;
  ASSERT_TRUE(f.e.LoadSceneNow("InicioPedestal2"));
  f.Next();
  // The reference stays valid across the loads below because the record survives them.
  SeleccionDeScena& rec = f.record();
  rec.setCotadorDeMapas();
  rec.posicionYPersonaje[1] = "Ana,-1";
  // A copy, because the reset empties the record's own list.
  const auto firstNames = rec.nombresGuardaPartida;
  f.e.CreateObject("Leave").AddComponent<LeaveRoomOffline>().cambiarScena();
  f.e.Tick();
  EXPECT_EQ(f.e.sceneName(), "InicioPedestal2");
  ASSERT_EQ(f.e.FindObjectsOfType<SeleccionDeScena>().size(), 1u) << "the home scene's copy removed itself";
  // Addresses are compared, since equal contents would not tell which of two records stayed.
  EXPECT_EQ(&f.record(), &rec) << "the surviving record stays";
  EXPECT_EQ(rec.countMapas, 0);
  EXPECT_EQ(rec.countMapaActual, 0);
  EXPECT_FALSE(rec.cambioSkin);
  EXPECT_TRUE(rec.existeENtodasPaster);
  EXPECT_TRUE(rec.yaSeleccionados.empty());
  EXPECT_TRUE(rec.posicionYPersonaje.empty());
  EXPECT_TRUE(rec.nombresGuardaPartida.empty());
  EXPECT_TRUE(f.e.log().Has("SeleccionDeScena: a match record already survives; the copy in 'InicioPedestal2' removes itself"));
  f.Next();
  EXPECT_EQ(rec.countMapas, 1);
  EXPECT_EQ(rec.nombresGuardaPartida.size(), 6u);
  // This holds for the fixture's seed; another seed could by chance repeat the names.
  EXPECT_NE(rec.nombresGuardaPartida, firstNames) << "seed 7 draws other names for the second match";
}

TEST(SeleccionDeScena, ReenteringHomeKeepsOneRecordAndItsControls) {
  MatchFixture f;
  ASSERT_TRUE(f.e.LoadSceneNow("InicioPedestal2"));
  f.Next();
  SeleccionDeScena& rec = f.record();
  for (int i = 0; i < 2; ++i) {
    f.e.LoadScene("InicioPedestal2");
    f.e.Tick();
    f.e.Tick();  // the copy is gone at the end of the frame after the load
    EXPECT_EQ(f.e.FindObjectsOfType<SeleccionDeScena>().size(), 1u);
    // Holders are counted by name as well, because the controls look the record up under
    // "CambioScena" and an empty leftover object could be found in its place.
    int holders = 0;
    f.e.ForEachObject([&](SceneObject& o) { holders += o.name() == "CambioScena"; });
    EXPECT_EQ(holders, 1);
  }
  // A "next" control in the home scene reaches the survivor by name.
  f.e.CreateObject("Next").AddComponent<CambioScene>().CambiarScena();
  f.e.Tick();
  // One course before the home visits and one after: going home by a plain load does not reset the
  // count.
  EXPECT_EQ(rec.countMapas, 2);
}

// Draw loops that cannot finish: the fault is reported by validation and logged at play
// time, and the draw stops.
TEST(SeleccionDeScena, ImpossibleDrawsAreReportedAndStop) {
  struct Case {
    const char* label;
    std::vector<std::string> offline;
    std::vector<std::string> names;
    std::string field;
    int coursesPlayable;
    std::size_t namesDrawn;
  };
  // "CursoA" listed twice leaves two different courses, so the third draw has nothing to pick and
  // the count stays at 2. Likewise ten names with five different ones yield five bots. With no
  // courses at all the six names are still drawn.
  const Case cases[] = {
      {"two distinct courses", {"CursoA", "CursoB", "CursoA"}, kNames, "seleccionScenaOffline", 2, 6},
      {"empty course list", {}, kNames, "seleccionScenaOffline", 0, 6},
      {"five distinct names", kCourses, {"A", "B", "C", "D", "E", "A", "B", "C", "D", "E"}, "nombresIA", 3, 5},
      {"short name pool", kCourses, {"A", "B", "C"}, "nombresIA", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MatchFixture f;
    f.offline = c.offline;
    f.names = c.names;
    ASSERT_TRUE(f.e.LoadSceneNow("InicioPedestal2"));
    Validation v;
    SeleccionDeScena::Validate(f.record(), v);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.faults().front().field, c.field);
    // Four steps are one more than a full match has courses, so each case runs past the point
    // where its draw gives out.
    for (int i = 0; i < 4; ++i) f.Next();
    EXPECT_EQ(f.record().countMapas, c.coursesPlayable);
    EXPECT_EQ(f.record().nombresGuardaPartida.size(), c.namesDrawn);
    EXPECT_GE(f.e.log().ErrorCount(), 1u);
  }
}

TEST(SeleccionDeScena, ValidationAcceptsASoundRecordAndNamesEachFault) {
  SeleccionDeScena good;
  good.seleccionScenaOffline = kCourses;
  good.numSkinIA.assign(6, 0);
  good.nombresIA = kNames;
  Validation ok;
  SeleccionDeScena::Validate(good, ok);
  EXPECT_TRUE(ok.ok());

  SeleccionDeScena bad;
  // Two faults are expected for this list, one for the count and one for the empty name. The names
  // are left unset and also give two, the short look list one, in the order the fields are
  // checked.
  bad.seleccionScenaOffline = {"CursoA", ""};
  bad.numSkinIA = {1, 2};
  Validation v;
  SeleccionDeScena::Validate(bad, v);
  std::vector<std::string> fields;
  for (const auto& fault : v.faults()) fields.push_back(fault.field);
  EXPECT_EQ(fields, (std::vector<std::string>{"seleccionScenaOffline", "seleccionScenaOffline", "numSkinIA",
                                              "nombresIA", "nombresIA"}));
  // The empty name counts as a different one, so the message says 2 and not 1.
  EXPECT_EQ(v.faults()[0].reason, "needs at least 3 different course names for a match, has 2");
}

TEST(SeleccionDeScena, ShortLookListIsFilledUpNotOverrun) {
  MatchFixture f;
  ASSERT_TRUE(f.e.LoadSceneNow("InicioPedestal2"));
  // Shortened after the load but before the first step, which is when the looks are drawn.
  f.record().numSkinIA = {3};
  f.Next();
  EXPECT_EQ(f.record().numSkinIA.size(), 6u);
  EXPECT_TRUE(f.e.log().HasSubstring("numSkinIA: needs 6 entries, has 1"));
}

TEST(SeleccionDeScena, ControlsWithoutARecordLogAndLeaveHome) {
  Engine e;
  e.RegisterScene("InicioPedestal2", [](Engine& en) { en.CreateObject("Home"); });
  e.CreateObject("Next").AddComponent<CambioScene>().CambiarScena();
  EXPECT_TRUE(e.log().HasSubstring("no active object 'CambioScena'"));
  e.CreateObject("Leave").AddComponent<LeaveRoomOffline>().cambiarScena();
  e.Tick();
  EXPECT_EQ(e.sceneName(), "InicioPedestal2");
  // One error from each control; the leave control still loads home without a record.
  EXPECT_EQ(e.log().ErrorCount(), 2u);
}

}  // namespace
}  // namespace pr
