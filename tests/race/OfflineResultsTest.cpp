/*
 * Checks the verdict of the race manager and the bookkeeping of the finish line on single courses,
 * with contacts sent directly instead of simulated. Race builds a course and, if asked, a match
 * record whose course number sets how many places qualify: 5, 4 or 3. The usual sequence is to let
 * the lobby end, call Arrive for the characters in the wanted order, tick once so the manager
 * decides, and then read panels, rows and stored points. Arrivals with no tick between them belong
 * to one frame, which several cases rely on.
 */
#include <gtest/gtest.h>

#include "CourseFixture.h"
#include "match/SeleccionDeScena.h"
#include "platform/store/Prefs.h"

namespace pr {
namespace {

using test::Course;

struct Race {
  Engine e;
  SeleccionDeScena* record = nullptr;
  Course c;

  // `courseNumber` 0: no match record in the scene.
  Race(int courseNumber, int bots, int lobbySeconds = 2) {
    Engine::BuildScope scope(e);
    if (courseNumber > 0) {
      record = &e.CreateObject("CambioScena").AddComponent<SeleccionDeScena>();
      // The course number is in place before any frame runs, because the manager derives its
      // qualifying places from it.
      record->countMapaActual = courseNumber;
      record->numSkinIA.assign(6, 0);
      record->nombresGuardaPartida = {"Bot0", "Bot1", "Bot2", "Bot3", "Bot4", "Bot5"};
    }
    c = test::BuildCourse(e, lobbySeconds, bots);
  }
  // The limit of 10 s suits the default 2 s lobby; a Race with a longer lobby needs a larger one.
  void PastLobby() {
    ASSERT_TRUE(e.RunUntil([&] { return c.clock->GetFinLoby(); }, 10.0));
  }
};

TEST(OfflineResults, PointsAndPlaceForThePlayerWhateverOrderTheContactComesIn) {
  struct Case {
    int course, botsAhead, qualifying, points;
  };
  // Points are 100 less 10 per bot ahead. The fourth row is the tightest, fifth of five places for
  // 60 points. The last has no record and so no qualifying places, yet the player still wins with
  // 90.
  const Case cases[] = {{1, 0, 5, 100}, {2, 2, 4, 80}, {3, 2, 3, 80}, {1, 4, 5, 60}, {0, 1, 0, 90}};
  for (const Case& c : cases) {
    for (bool reportFirst : {false, true}) {
      SCOPED_TRACE("course " + std::to_string(c.course) + ", " + std::to_string(c.botsAhead) + " bots ahead" +
                   (reportFirst ? ", report before the line" : ", line before the report"));
      Race r(c.course, 5);
      // A nonzero start shows that the award is added and not written over: with two bots ahead,
      // 30 becomes 110.
      r.e.prefs().SetInt("ScorePartidaGanada", 30);
      r.PastLobby();
      EXPECT_EQ(r.c.manager->posiciones, c.qualifying);
      std::vector<std::string> rows;
      for (int i = 0; i < c.botsAhead; ++i) {
        test::Arrive(r.c, r.c.bots[std::size_t(i)]);
        rows.push_back(std::to_string(i + 1) + ". Bot" + std::to_string(i));
      }
      // The manager's count grows by 10 per arrival, so two bots make 20 and the player brings it
      // to 30.
      EXPECT_EQ(r.c.manager->count, 10 * c.botsAhead);
      test::Arrive(r.c, r.c.player, reportFirst);
      rows.push_back(std::to_string(c.botsAhead + 1) + ". Leo");
      r.e.Tick();
      EXPECT_TRUE(r.c.qualified());
      EXPECT_FALSE(r.c.eliminated());
      EXPECT_FALSE(r.c.salidaX->activeSelf());
      EXPECT_EQ(r.c.placeText->text, std::to_string(c.botsAhead + 1));
      EXPECT_EQ(r.c.line->posicion, c.botsAhead + 1);
      EXPECT_EQ(r.c.manager->position, c.botsAhead + 1);
      EXPECT_EQ(r.c.manager->count, 10 * c.botsAhead + 10);
      EXPECT_EQ(r.e.prefs().GetInt("ScorePartidaGanada"), 30 + c.points);
      EXPECT_EQ(r.c.rows(), rows);
      EXPECT_TRUE(r.c.table->activeSelf());
    }
  }
}

TEST(OfflineResults, EliminatedWhenBotsFillThePlacesOrTimeRunsOut) {
  Race r(1, 6);
  r.PastLobby();
  // Four bots leave one of the five places open, so the frame that follows must not decide
  // anything.
  for (int i = 0; i < 4; ++i) test::Arrive(r.c, r.c.bots[std::size_t(i)]);
  r.e.Tick();
  EXPECT_FALSE(r.c.panelGanador->activeSelf());
  test::Arrive(r.c, r.c.bots[4]);
  r.e.Tick();
  EXPECT_TRUE(r.c.eliminated()) << "on the first frame after the fifth bot";
  EXPECT_FALSE(r.c.winnerPanel->activeSelf());
  EXPECT_FALSE(r.c.salidaX->activeSelf());
  // The eliminated outcome stands: reaching the finish afterwards earns nothing and shows
  // no qualified part (whose control would lead on to the next course).
  r.e.prefs().SetInt("ScorePartidaGanada", 50);
  test::Arrive(r.c, r.c.player);
  r.e.RunFor(1.0);
  EXPECT_TRUE(r.c.eliminated());
  EXPECT_FALSE(r.c.winnerPanel->activeSelf());
  EXPECT_FALSE(r.c.placeBox->activeSelf());
  EXPECT_FALSE(r.c.manager->ganador);
  EXPECT_EQ(r.e.prefs().GetInt("ScorePartidaGanada"), 50);

  // Nobody arrives here, so the places never fill and the clock alone can end the race.
  Race late(3, 3);
  late.PastLobby();
  ASSERT_TRUE(late.e.RunUntil([&] { return late.c.clock->GetM() == 0 && late.c.clock->GetS() == 0; }, 200.0));
  late.e.Tick();
  EXPECT_TRUE(late.c.eliminated()) << "the clock ran out while the player was running";
  EXPECT_FALSE(late.c.winnerPanel->activeSelf());
}

TEST(OfflineResults, ArrivalsInOneFrameThatPassTheLastPlaceEliminate) {
  // Bots already in, then one frame in which the listed characters reach the finish.
  struct Case {
    const char* what;
    int course, botsBefore;
    std::vector<int> frame;  // bot indices, -1 the player, in contact order
    bool qualified;
    int place;
  };
  // In the first row places 5 and 6 are taken in one frame, so the count jumps past the limit
  // without being seen at it. The fifth row shows that contact order decides: the player is fifth
  // and stays qualified although a bot follows at once. A place of 0 marks rows where no place is
  // checked.
  const Case cases[] = {
      {"two bots take places 5 and 6", 1, 4, {4, 5}, false, 0},
      {"three bots fill the third course at once", 3, 0, {0, 1, 2}, false, 0},
      {"six bots at once on the first course", 1, 0, {0, 1, 2, 3, 4, 5}, false, 0},
      {"a bot takes the last place, the player the next", 1, 4, {4, -1}, false, 0},
      {"the player takes the last place, a bot the next", 1, 4, {-1, 4}, true, 5},
      {"two bots and the player on the second course, the player 6th", 2, 3, {3, 4, -1}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Race r(c.course, 6);
    r.e.prefs().SetInt("ScorePartidaGanada", 30);
    r.PastLobby();
    for (int i = 0; i < c.botsBefore; ++i) test::Arrive(r.c, r.c.bots[std::size_t(i)]);
    r.e.Tick();
    // The earlier bots must leave a place open, or the frame under test would come after the
    // decision.
    ASSERT_FALSE(r.c.panelGanador->activeSelf());
    for (int who : c.frame) test::Arrive(r.c, who < 0 ? r.c.player : r.c.bots[std::size_t(who)]);
    r.e.Tick();
    EXPECT_EQ(r.c.qualified(), c.qualified);
    EXPECT_EQ(r.c.eliminated(), !c.qualified);
    if (c.qualified) {
      EXPECT_EQ(r.c.placeText->text, std::to_string(c.place));
      // Fifth place earns 100 - 40 = 60, so 30 becomes 90.
      EXPECT_EQ(r.e.prefs().GetInt("ScorePartidaGanada"), 30 + 100 - 10 * (c.place - 1));
    } else {
      EXPECT_FALSE(r.c.winnerPanel->activeSelf());
      EXPECT_EQ(r.e.prefs().GetInt("ScorePartidaGanada"), 30) << "no award from a place that is out";
    }
  }
}

TEST(OfflineResults, NothingIsDecidedDuringTheLobby) {
  Race r(3, 4, 30);
  r.e.Tick();
  // Three arrivals would fill the third course and eliminate the player, but only 5 of the 30
  // lobby seconds pass here.
  for (int i = 0; i < 3; ++i) test::Arrive(r.c, r.c.bots[std::size_t(i)]);
  r.e.RunFor(5.0);
  // The two fields being equal must not produce an outcome while the lobby lasts.
  EXPECT_EQ(r.c.manager->position, r.c.manager->posiciones);
  EXPECT_FALSE(r.c.panelGanador->activeSelf());
  EXPECT_TRUE(r.c.salidaX->activeSelf());
}

TEST(OfflineResults, EachCharacterCountsOnce) {
  Race r(1, 2);
  r.PastLobby();
  SceneObject& model = *r.c.player.hit->gameObject().parentObject();
  // A sibling of "Hit", so two levels up from it is the same player root, and its contact has to
  // be recognised as a repeat.
  SceneObject& foot = r.e.CreateObject("Foot", &model.transform());
  foot.SetTag("Player");
  auto& second = foot.AddComponent<SphereCollider>();        // a second collider of the same rig
  auto& shallow = model.AddComponent<SphereCollider>();       // one level below the root: no character
  test::Arrive(r.c, r.c.bots[0]);
  test::Arrive(r.c, r.c.bots[0]);  // back after a respawn
  test::Arrive(r.c, r.c.player);
  SendTriggerEnter(*r.c.finish, second);
  SendTriggerEnter(*r.c.finish, shallow);
  test::Arrive(r.c, r.c.player);
  r.e.Tick();
  EXPECT_EQ(r.c.rows(), (std::vector<std::string>{"1. Bot0", "2. Leo"}));
  // A row as the table lays it out: on the UI layer, centred, shrunk to fit, 69.3 high.
  const SceneObject& row = *r.c.table->children().back();
  const Text& text = *row.GetComponent<Text>();
  EXPECT_EQ(row.layer(), 5);
  EXPECT_EQ(text.alignment, "MiddleCenter");
  EXPECT_TRUE(text.bestFit);
  EXPECT_EQ(text.sizeDelta, glm::vec2(0.0f, 69.3f));
  EXPECT_EQ(text.font, "LuckiestGuy");
  EXPECT_TRUE(r.c.table->activeSelf());
  // Six contacts were sent, but only the first of each character counts: 2 times 10. The player is
  // second and gets 90 once.
  EXPECT_EQ(r.c.manager->count, 20);
  EXPECT_EQ(r.c.placeText->text, "2");
  EXPECT_EQ(r.e.prefs().GetInt("ScorePartidaGanada"), 90) << "one award";
  EXPECT_TRUE(r.e.log().HasSubstring("has no character root two levels up"));
}

TEST(OfflineResults, WithoutAMatchRecordOnlyTheClockEndsTheRace) {
  Race r(0, 6);
  r.PastLobby();
  // Six arrivals exceed the places of any numbered course, so the missing record is what keeps the
  // race open.
  for (int i = 0; i < 6; ++i) test::Arrive(r.c, r.c.bots[std::size_t(i)]);
  r.e.RunFor(1.0);
  EXPECT_EQ(r.c.manager->posiciones, 0);
  EXPECT_FALSE(r.c.panelGanador->activeSelf());
  ASSERT_TRUE(r.e.RunUntil([&] { return r.c.eliminated(); }, 200.0));
}

TEST(FinishLine, RecordsTheArrivalOrderOfTheThirdCourseOnly) {
  struct Case {
    int course;
    std::map<int, std::string> recorded;
  };
  // Course 4 is there to show that recording needs exactly the third course, not the third or
  // later.
  const Case cases[] = {{1, {}}, {2, {}}, {3, {{1, "Bot4,4"}, {2, "Leo, el Grande,-1"}, {3, "Bot0,0"}}}, {4, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.course);
    Engine e;
    SeleccionDeScena* record = nullptr;
    Course course;
    {
      Engine::BuildScope scope(e);
      record = &e.CreateObject("CambioScena").AddComponent<SeleccionDeScena>();
      record->countMapaActual = c.course;
      course = test::BuildCourse(e, 1, 5, "Leo, el Grande");
    }
    // Longer than the 1 s lobby, so the arrivals fall within the race.
    e.RunFor(2.5);
    test::Arrive(course, course.bots[4]);
    test::Arrive(course, course.player);
    test::Arrive(course, course.bots[0]);
    EXPECT_EQ(record->posicionYPersonaje, c.recorded);
    EXPECT_EQ(course.rows(), (std::vector<std::string>{"1. Bot4", "2. Leo, el Grande", "3. Bot0"}));
  }
}

TEST(FinishLine, SetupFaultsAreLoggedNotFatal) {
  Engine e;
  Course c;
  SeleccionDeScena* record = nullptr;
  {
    Engine::BuildScope scope(e);
    record = &e.CreateObject("CambioScena").AddComponent<SeleccionDeScena>();
    record->countMapaActual = 3;
    c = test::BuildCourse(e, 1, 2);
  }
  e.Tick();
  Engine::BuildScope scope(e);
  // A bot without its identity, a character without a label.
  c.bots[0].root->GetComponent<SkinsIA>()->SetEnabled(false);
  e.Destroy(*c.bots[0].root->GetComponent<SkinsIA>());
  e.Destroy(*c.bots[1].root->FindChild("nombre"));
  // Lets both removals take effect before the contacts look for the components.
  e.Tick();
  test::Arrive(c, c.bots[0]);
  test::Arrive(c, c.bots[1]);
  // Bot0 lost only its identity, so its row still has a name. The other bot lost its label and
  // gets an empty name, but keeps place 2.
  EXPECT_EQ(c.rows(), (std::vector<std::string>{"1. Bot0", "2. "}));
  // Place 1 is skipped and not handed on, so the single entry stays under key 2; ",1" is an empty
  // name followed by bot id 1.
  EXPECT_EQ(record->posicionYPersonaje, (std::map<int, std::string>{{2, ",1"}}));
  EXPECT_TRUE(e.log().HasSubstring("has no SkinsIA; place 1 not recorded"));
  EXPECT_TRUE(e.log().HasSubstring("has no \"nombre\" label"));

  Validation v;
  Contador bare;
  Contador::Validate(bare, v);
  // The two unset references are the result manager and the positions table, the ones BuildCourse
  // assigns.
  EXPECT_EQ(v.faults().size(), 2u);
}

}  // namespace
}  // namespace pr
