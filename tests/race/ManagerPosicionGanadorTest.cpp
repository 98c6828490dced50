/*
 * Checks how the podium manager turns the recorded arrivals, a map from place to "name,id", into
 * positions, labels, skins and visible holders. The Podium fixture builds the scene around such a
 * map, one tick lets the manager do its work, and small helpers translate the scene back into a
 * spot number and a skin index that table rows can state. Separate tests cover the splitting of an
 * entry, the way home and a scene with no record.
 */
#include <gtest/gtest.h>

#include "match/SeleccionDeScena.h"
#include "platform/ui/Widgets.h"
#include "race/ManagerPosicionGanador.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

// numSkinIA below goes up to 9, so ten children keep each of its values a valid child index.
constexpr int kSkinChildren = 10;

SceneObject& Labelled(Engine& e, const std::string& name, Vec3 at, Transform* parent = nullptr) {
  SceneObject& o = test::MakeObject(e, name, at, parent);
  // The "?" tells a label nobody wrote from one that was set to an empty name.
  e.CreateObject("nombre", &o.transform()).AddComponent<TextMesh>().text = "?";
  return o;
}

// The podium scene: the player's character, two bot holders whose bot characters have ten
// inactive skins and a label, three spots and two marks; the record survives beside it.
struct Podium {
  Engine e;
  SeleccionDeScena* record = nullptr;
  SceneObject* jugador = nullptr;
  SceneObject* holder[2] = {};
  SceneObject* bot[2] = {};
  Transform* spot[3] = {};
  SceneObject* corona[2] = {};
  ManagerPosicionGanador* manager = nullptr;

  explicit Podium(std::map<int, std::string> arrivals) {
    record = &e.CreateObject("CambioScena").AddComponent<SeleccionDeScena>();
    // Indexed by bot id and free of duplicates, so a mixed-up id shows as a wrong skin: id 4 wears
    // 9, id 0 wears 5.
    record->numSkinIA = {5, 6, 7, 8, 9, 1};
    record->posicionYPersonaje = std::move(arrivals);
    // The record has to outlive the load that CargarPedestal causes, since a test reads it through
    // this pointer afterwards.
    record->gameObject().DontDestroyOnLoad();
    // An empty scene is enough to give that load a destination.
    e.RegisterScene("InicioPedestal2", [](Engine&) {});
    Engine::BuildScope scope(e);
    // The player starts at x = 100 and the bots at 200 and 210, well away from the spots at x 1 to
    // 3, so standing on a spot proves a move.
    jugador = &Labelled(e, "Jugador", Vec3(100, 0, 0));
    for (int k = 0; k < 2; ++k) {
      holder[k] = &test::MakeObject(e, "Holder" + std::to_string(k), Vec3(200.0f + 10 * k, 0, 0));
      bot[k] = &test::MakeObject(e, "Bot", Vec3(200.0f + 10 * k, 0, 0), &holder[k]->transform());
      // Skins are created before the label so that child index and skin number coincide;
      // ActiveSkin depends on it.
      for (int s = 0; s < kSkinChildren; ++s)
        e.CreateObject("Skin" + std::to_string(s), &bot[k]->transform()).SetActive(false);
      e.CreateObject("nombre", &bot[k]->transform()).AddComponent<TextMesh>().text = "?";
      corona[k] = &e.CreateObject("Corona" + std::to_string(k));
    }
    for (int i = 0; i < 3; ++i) {
      spot[i] = &test::MakeObject(e, "Spot" + std::to_string(i + 1), Vec3(float(i + 1), 0, 5)).transform();
      // Yaws of 10, 20 and 30 degrees let SpotOf notice a position copied without its rotation.
      spot[i]->SetEulerAngles(Vec3(0, 10.0f * float(i + 1), 0));
    }
    manager = &e.CreateObject("Manager").AddComponent<ManagerPosicionGanador>();
    manager->jugador = jugador;
    manager->bots = {holder[0], holder[1]};
    manager->spawnPosicion1 = spot[0];
    manager->spawnPosicion2 = spot[1];
    manager->spawnPosicion3 = spot[2];
    manager->coronaA = corona[0];
    manager->coronaB = corona[1];
  }
  static std::string Label(SceneObject& o) { return o.FindChild("nombre")->GetComponent<TextMesh>()->text; }
  // The spot (1..3) an object stands on with the spot's rotation, 0 when it has not moved.
  int SpotOf(SceneObject& o) const {
    // The absolute value is there because q and -q are the same rotation. Spots 10 degrees apart
    // give a dot product of cos 5°, about 0.996, which is under the limit, so a neighbour's
    // rotation does not match.
    for (int i = 0; i < 3; ++i)
      if (glm::length(o.transform().position() - spot[i]->position()) < 1e-4f &&
          std::abs(glm::dot(o.transform().rotation(), spot[i]->rotation())) > 0.9999f)
        return i + 1;
    return 0;
  }
  // Returns -1 when no skin is active and -2 when several are, so a skin left on beside the right
  // one fails the comparison too.
  int ActiveSkin(int k) const {
    int found = -1;
    for (int s = 0; s < kSkinChildren; ++s)
      if (bot[k]->ChildAt(std::size_t(s))->activeSelf()) found = found == -1 ? s : -2;
    return found;
  }
};

TEST(ManagerPosicionGanador, PlacesThePlayerAndTheBotsByTheLastCourse) {
  struct Bot {
    bool shown;
    std::string name;
    int skin;  // active skin child, -1 none
    int spot;
  };
  struct Case {
    const char* label;
    std::map<int, std::string> arrivals;
    int playerSpot;  // 0: not moved
    std::string playerName;
    // Indexed by holder, not by bot id: the holders are filled with the arriving bots in order of
    // place.
    Bot bots[2];
    std::vector<std::string> logs;
  };
  // Without the player among the arrivals the scene stays as built, with the holders still
  // visible. That differs from a holder without a bot in the player's cases, which is hidden.
  const Bot untouched{true, "?", -1, 0};
  // In the first row place 1 is "Bot4,4", so the first holder goes to spot 1 with skin
  // numSkinIA[4] = 9, and place 3 sends the second holder to spot 3 with skin 5. In the last row
  // the second entry also has id -1, so no bot is shown although "movimiento 2" is logged.
  const Case cases[] = {
      {"player second",
       {{1, "Bot4,4"}, {2, "Leo,-1"}, {3, "Bot0,0"}},
       2, "Leo",
       {{true, "Bot4", 9, 1}, {true, "Bot0", 5, 3}},
       {"movimiento 2", "movimiento 3", "movimiento 2.1"}},
      {"player first of two", {{1, "Leo,-1"}, {2, "Bot2,2"}}, 1, "Leo", {{true, "Bot2", 7, 2}, {false, "?", -1, 0}},
       {"movimiento 2", "movimiento 1.1"}},
      {"player alone", {{1, "Leo,-1"}}, 1, "Leo", {{false, "?", -1, 0}, {false, "?", -1, 0}}, {"movimiento 1.1"}},
      {"player third", {{1, "A,1"}, {2, "B,3"}, {3, "Leo,-1"}}, 3, "Leo", {{true, "A", 6, 1}, {true, "B", 8, 2}},
       {"movimiento 2", "movimiento 3", "movimiento 3.1"}},
      {"three bots", {{1, "A,1"}, {2, "B,2"}, {3, "C,3"}}, 0, "?", {untouched, untouched},
       {"movimiento 2", "movimiento 3"}},
      {"two bots, no third", {{1, "A,1"}, {2, "B,2"}}, 0, "?", {untouched, untouched}, {"movimiento 2"}},
      {"nobody finished", {}, 0, "?", {untouched, untouched}, {}},
      {"names with commas",
       {{1, "Leo, el Grande,-1"}, {2, "Ana, la 2ª,3"}},
       1, "Leo, el Grande",
       {{true, "Ana, la 2ª", 8, 2}, {false, "?", -1, 0}},
       {"movimiento 2", "movimiento 1.1"}},
      {"second player entry", {{1, "Leo,-1"}, {2, "Otro,-1"}}, 1, "Leo", {{false, "?", -1, 0}, {false, "?", -1, 0}},
       {"movimiento 2", "movimiento 1.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Podium p(c.arrivals);
    p.e.Tick();
    EXPECT_EQ(p.SpotOf(*p.jugador), c.playerSpot);
    EXPECT_EQ(Podium::Label(*p.jugador), c.playerName);
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(p.holder[k]->activeSelf(), c.bots[k].shown);
      // Each crown follows the visibility of the holder with the same index.
      EXPECT_EQ(p.corona[k]->activeSelf(), c.bots[k].shown);
      EXPECT_EQ(Podium::Label(*p.bot[k]), c.bots[k].name);
      EXPECT_EQ(p.ActiveSkin(k), c.bots[k].skin);
      EXPECT_EQ(p.SpotOf(*p.bot[k]), c.bots[k].spot);
    }
    // Filtering by prefix keeps other engine messages out, while the order of the manager's own
    // lines still counts.
    std::vector<std::string> logs;
    for (const auto& line : p.e.log().Recent())
      if (line.text.starts_with("movimiento")) logs.push_back(line.text);
    EXPECT_EQ(logs, c.logs);
  }
}

TEST(ManagerPosicionGanador, SplitTakesTheIdAfterTheLastComma) {
  // Cutting at the last comma lets names contain commas. An entry without a comma is all name, and
  // "x," also yields an empty id, so an empty id does not tell the two apart.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Leo,-1", "Leo", "-1"}, {"a,b,c,4", "a,b,c", "4"}, {",-1", "", "-1"}, {"sin id", "sin id", ""}, {"x,", "x", ""}};
  for (const auto& [value, name, id] : cases) {
    const auto e = ManagerPosicionGanador::Split(value);
    EXPECT_EQ(e.name, name) << value;
    EXPECT_EQ(e.id, id) << value;
  }
}

TEST(ManagerPosicionGanador, ContinueResetsTheMatchAndGoesHome) {
  Podium p({{1, "Leo,-1"}});
  // Nonzero counters make the reset to 0 visible.
  p.record->countMapas = 3;
  p.record->countMapaActual = 3;
  p.e.Tick();
  p.manager->CargarPedestal();
  p.e.Tick();
  EXPECT_EQ(p.e.sceneName(), "InicioPedestal2");
  EXPECT_TRUE(p.record->posicionYPersonaje.empty());
  EXPECT_EQ(p.record->countMapas, 0);
  EXPECT_EQ(p.record->countMapaActual, 0);
}

TEST(ManagerPosicionGanador, WithoutARecordNothingMoves) {
  Engine e;
  auto& m = e.CreateObject("Manager").AddComponent<ManagerPosicionGanador>();
  e.Tick();
  EXPECT_TRUE(e.log().HasSubstring("no SeleccionDeScena"));
  Validation v;
  ManagerPosicionGanador::Validate(m, v);
  // A bare manager is missing the same seven fields that Podium assigns: the player, the bots,
  // three spots and two crowns.
  EXPECT_EQ(v.faults().size(), 7u);
}

}  // namespace
}  // namespace pr
