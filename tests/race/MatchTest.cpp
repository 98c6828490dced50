/*
 * Plays one whole match through real scene loads: home, three courses, the podium and home again.
 * The builders registered by Match run on each load and refill its course and podium members, so
 * pointers taken from an earlier scene must not be kept. For each course the test presses a
 * button, waits out the lobby, walks characters into the finish volume and compares the result
 * with a plan row. Points, the arrival record and the set of played courses accumulate from one
 * course to the next, so the steps depend on their order.
 */
#include <gtest/gtest.h>

#include <set>

#include "CourseFixture.h"
#include "bots/ManagerBots.h"
#include "match/CambioScene.h"
#include "match/DatosLocales.h"
#include "match/SeleccionDeScena.h"
#include "platform/store/Prefs.h"
#include "race/ManagerPosicionGanador.h"
#include "survival/Respawn.h"

namespace pr {
namespace {

const std::vector<std::string> kCourses = {"CursoHielo", "CursoMazos", "CursoPuente"};
// The comma is deliberate: the name has to survive being stored as "name,id" and split again on
// the podium.
const char* kPlayerName = "Leo, el Grande";

// The method is found by name when the button is pressed, so the string must be one the target's
// type reflects.
Button& MakeButton(Engine& e, const std::string& name, Component& target, const std::string& method) {
  auto& b = e.CreateObject(name).AddComponent<Button>();
  b.onClick.push_back(UiAction{Ref<Component>(&target), method, {}});
  return b;
}

struct Podium {
  SceneObject* jugador = nullptr;
  SceneObject* bot[2] = {};
  Transform* spot[3] = {};
  ManagerPosicionGanador* manager = nullptr;
};

// Home, three courses and the podium, built in code; every course has a bot roster, a clock
// with a 3 s lobby, the result manager, the finish line and its table.
struct Match {
  Engine e{test::TestConfig(11)};
  test::Course course;
  Podium podium;

  // Only registers the builders; they run later, at each load. The course and podium builders
  // capture this, so a Match must stay where it was constructed.
  Match() {
    e.RegisterScene("InicioPedestal2", [](Engine& en) {
      // This runs again on the return home and creates another record beside the one that survived
      // the match; the end of the test counts them.
      auto& rec = en.CreateObject("CambioScena").AddComponent<SeleccionDeScena>();
      rec.seleccionScenaOffline = kCourses;
      // One entry for each of the six bots, all 0, so whichever bot reaches the podium shows its
      // first skin child.
      rec.numSkinIA.assign(6, 0);
      rec.nombresIA = {"Ana", "Beto", "Cira", "Dani", "Eli", "Fede", "Gus", "Hugo", "Ines", "Juan"};
      auto& display = en.CreateObject("Datos").AddComponent<DatosLocales>();
      display.scoreText = &en.CreateObject("ScoreText").AddComponent<Text>();
      display.NamePlayerText = &en.CreateObject("NameText").AddComponent<Text>();
      display.CoinsCounter = &en.CreateObject("CoinsText").AddComponent<Text>();
      MakeButton(en, "Jugar", rec, "GoScene");
    });
    for (const auto& name : kCourses)
      e.RegisterScene(name, [this](Engine& en) {
        course = test::BuildCourse(en, 3, 6, kPlayerName);
        course.player.root->AddComponent<Respawn>();  // reports the finish to "ManagerObjects"
        auto& roster = en.CreateObject("ManagerBots").AddComponent<ManagerBots>();
        // The roster receives the roots, so a bot it switches off drops out of ActiveBots as a
        // whole.
        for (auto& b : course.bots) roster.bots.emplace_back(*b.root);
        MakeButton(en, "Siguiente", en.CreateObject("Cambio").AddComponent<CambioScene>(), "CambiarScena");
      });
    e.RegisterScene("PedestalWinner", [this](Engine& en) {
      podium = Podium{};
      podium.jugador = &test::MakeObject(en, "Jugador", Vec3(100, 0, 0));
      en.CreateObject("nombre", &podium.jugador->transform()).AddComponent<TextMesh>();
      std::vector<Ref<SceneObject>> holders;
      for (int k = 0; k < 2; ++k) {
        SceneObject& holder = en.CreateObject("Holder");
        podium.bot[k] = &en.CreateObject("Bot", &holder.transform());
        // Created before the label, because the skin is checked by child index and the names are
        // all alike.
        for (int s = 0; s < 10; ++s) test::Hidden(en, "Skin", &podium.bot[k]->transform());
        en.CreateObject("nombre", &podium.bot[k]->transform()).AddComponent<TextMesh>();
        holders.emplace_back(holder);
      }
      for (int i = 0; i < 3; ++i) podium.spot[i] = &test::MakeObject(en, "Spot", Vec3(float(i), 0, 9)).transform();
      podium.manager = &en.CreateObject("Manager").AddComponent<ManagerPosicionGanador>();
      podium.manager->bots = holders;
      podium.manager->jugador = podium.jugador;
      podium.manager->spawnPosicion1 = podium.spot[0];
      podium.manager->spawnPosicion2 = podium.spot[1];
      podium.manager->spawnPosicion3 = podium.spot[2];
      podium.manager->coronaA = &en.CreateObject("CoronaA");
      podium.manager->coronaB = &en.CreateObject("CoronaB");
    });
  }
  // Looked up on each call, since loading home can change which record exists. One must exist, so
  // home has to be loaded first.
  SeleccionDeScena& record() { return *e.FindObjectOfType<SeleccionDeScena>(); }
  void Press(const std::string& button) {
    SceneObject* b = e.FindObject(button);
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->GetComponent<Button>()->Press());
    e.Tick();  // the load at the end of this frame
    e.Tick();  // the new scene's first frame
  }
  // The character walks into the finish volume; the world reports the contact.
  void Reach(const test::Rig& r) {
    // This is the centre of the finish volume. Characters that arrived earlier remain there, so
    // later frames must not count them again.
    r.root->transform().SetPosition(Vec3(0, 1, 50));
    e.Tick();
    e.Tick();
  }
  // The pointers lead into course.bots and stop being good when the next course is built.
  std::vector<const test::Rig*> ActiveBots() {
    std::vector<const test::Rig*> out;
    for (const auto& b : course.bots)
      if (b.root->activeInHierarchy()) out.push_back(&b);
    return out;
  }
};

TEST(Match, ThreeCoursesThenThePodium) {
  Match m;
  m.e.prefs().SetInt("ScorePartidaGanada", 1000);
  // Score counts matches, not points: it stays 10 through the three courses and becomes 11 when
  // the podium is entered.
  m.e.prefs().SetInt("Score", 10);
  ASSERT_TRUE(m.e.LoadSceneNow("InicioPedestal2"));
  m.e.Tick();  // the profile display loads the cache once, at home

  struct Plan {
    int places, botsAhead, botsBehind, points;
  };
  // The player's place is botsAhead + 1 and the award is 100 less 10 for each bot ahead: 80, 100
  // and 90. Together they take the stored 1000 to 1270.
  const Plan plan[] = {{5, 2, 0, 80}, {4, 0, 1, 100}, {3, 1, 1, 90}};
  std::set<std::string> played;
  std::string button = "Jugar";
  int stored = 1000;
  std::vector<std::string> lastRows;
  std::map<int, std::string> expectedRecord;
  for (int k = 1; k <= 3; ++k) {
    const Plan& p = plan[k - 1];
    SCOPED_TRACE("course " + std::to_string(k));
    m.Press(button);
    button = "Siguiente";
    played.insert(m.e.sceneName());
    EXPECT_EQ(m.record().getContadorDeMapas(), k);
    const auto bots = m.ActiveBots();
    EXPECT_EQ(bots.size(), std::size_t(k == 1 ? 6 : k == 2 ? 4 : 3)) << "the roster thins the bots";
    ASSERT_TRUE(m.e.RunUntil([&] { return m.course.clock->GetFinLoby(); }, 5.0));
    m.e.Tick();  // the manager's first frame of racing takes the places from the roster's counter
    EXPECT_EQ(m.course.manager->posiciones, p.places);

    std::vector<std::string> rows;
    // Expected rows and record are built in the same step as the arrival. After the push
    // rows.size() is the place, so the first arrival is stored under key 1. A root without SkinsIA
    // is the player and gets "-1".
    auto arrive = [&](const test::Rig& r, const std::string& name) {
      m.Reach(r);
      rows.push_back(std::to_string(rows.size() + 1) + ". " + name);
      if (k == 3) {
        const auto* skins = r.root->GetComponent<SkinsIA>();
        expectedRecord[int(rows.size())] = name + "," + (skins ? std::to_string(skins->IdBot) : "-1");
      }
    };
    // One index runs through the bots ahead and the bots behind, so no bot is sent to the finish
    // twice. Their names come from the match record by bot id, as the roster may have left gaps in
    // the ids.
    std::size_t next = 0;
    for (int i = 0; i < p.botsAhead; ++i, ++next)
      arrive(*bots[next], m.record().nombresGuardaPartida[std::size_t(bots[next]->root->GetComponent<SkinsIA>()->IdBot)]);
    arrive(m.course.player, kPlayerName);
    for (int i = 0; i < p.botsBehind; ++i, ++next)
      arrive(*bots[next], m.record().nombresGuardaPartida[std::size_t(bots[next]->root->GetComponent<SkinsIA>()->IdBot)]);

    stored += p.points;
    EXPECT_TRUE(m.course.qualified());
    EXPECT_EQ(m.course.placeText->text, std::to_string(p.botsAhead + 1));
    EXPECT_EQ(m.e.prefs().GetInt("ScorePartidaGanada"), stored) << "no award of the match is lost";
    EXPECT_EQ(m.course.rows(), rows);
    // The first two courses must leave the record empty; only the third decides the podium.
    EXPECT_EQ(m.record().posicionYPersonaje, (k == 3 ? expectedRecord : std::map<int, std::string>()));
    EXPECT_EQ(m.e.prefs().GetInt("Score"), 10);
  }
  // Three loads and three distinct names mean that no course was repeated.
  EXPECT_EQ(played, std::set<std::string>(kCourses.begin(), kCourses.end()));

  m.Press("Siguiente");
  EXPECT_EQ(m.e.sceneName(), "PedestalWinner");
  EXPECT_EQ(m.e.prefs().GetInt("Score"), 11);
  EXPECT_EQ(m.e.prefs().GetInt("ScorePartidaGanada"), 1270);
  // Third course: a bot first, the player second, a bot third.
  EXPECT_EQ(m.podium.jugador->FindChild("nombre")->GetComponent<TextMesh>()->text, kPlayerName);
  // Spots are indexed from 0, so second place is spot[1]. The two bots, first and third, fill the
  // holders in that order and stand on spot[0] and spot[2].
  EXPECT_NEAR(glm::length(m.podium.jugador->transform().position() - m.podium.spot[1]->position()), 0.0f, 1e-5f);
  const auto first = ManagerPosicionGanador::Split(expectedRecord.at(1));
  EXPECT_EQ(m.podium.bot[0]->FindChild("nombre")->GetComponent<TextMesh>()->text, first.name);
  // Follows the id from the record entry to numSkinIA, and that value to the skin's child index.
  EXPECT_TRUE(m.podium.bot[0]->ChildAt(std::size_t(m.record().numSkinIA[std::size_t(std::stoi(first.id))]))->activeSelf());
  EXPECT_NEAR(glm::length(m.podium.bot[0]->transform().position() - m.podium.spot[0]->position()), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(m.podium.bot[1]->transform().position() - m.podium.spot[2]->position()), 0.0f, 1e-5f);

  m.podium.manager->CargarPedestal();
  m.e.Tick();
  m.e.Tick();
  EXPECT_EQ(m.e.sceneName(), "InicioPedestal2");
  // Exactly one record proves that the copy made by the home builder and the one carried through
  // the match do not both stay.
  EXPECT_EQ(m.e.FindObjectsOfType<SeleccionDeScena>().size(), 1u);
  EXPECT_TRUE(m.record().posicionYPersonaje.empty());
  EXPECT_EQ(m.record().countMapas, 0);
  EXPECT_EQ(DatosLocales::Statics(m.e).ScorePartidaGanada, 1270) << "the home display shows every award";
}

}  // namespace
}  // namespace pr
