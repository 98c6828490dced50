/*
 * Follows the player's totals and name between the Prefs store, the cache that DatosLocales keeps
 * per engine, and the texts on screen. MakeDisplay wires a DatosLocales to its widgets, and the
 * first tick makes it load the stored profile. GanarPuntos and PuntosMonedas then add to the
 * stored totals, and several tests let cache and store disagree to prove that the store wins.
 * ModificarPref, tested last, is separate and only instantiates a template.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "match/DatosLocales.h"
#include "match/GanarPuntos.h"
#include "match/ModificarPref.h"
#include "match/PuntosMonedas.h"
#include "platform/store/Prefs.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

// Plain pointers to components that belong to the engine, so a Display must not be used after its
// engine is gone.
struct Display {
  Text* score;
  Text* name;
  Text* coins;
  InputField* entry;
  DatosLocales* datos;
};

Display MakeDisplay(Engine& e) {
  Engine::BuildScope scope(e);
  Display d{};
  d.score = &e.CreateObject("Score").AddComponent<Text>();
  d.name = &e.CreateObject("Name").AddComponent<Text>();
  d.coins = &e.CreateObject("Coins").AddComponent<Text>();
  d.entry = &e.CreateObject("Entry").AddComponent<InputField>();
  d.datos = &e.CreateObject("Datos").AddComponent<DatosLocales>();
  d.datos->scoreText = d.score;
  d.datos->NamePlayerText = d.name;
  d.datos->CoinsCounter = d.coins;
  d.datos->nameEntry = d.entry;
  // The input field reaches the component by method name, so the string has to match the name
  // under which DatosLocales exposes it.
  d.entry->onEndEdit.push_back(UiAction{Ref<Component>(d.datos), "saveName", {}});
  return d;
}

TEST(DatosLocales, ShowsTheStoredProfileAndSavesANameAtOnce) {
  struct Case {
    const char* label;
    int score, points;
    const char* name;
  };
  const Case cases[] = {{"fresh install", 0, 0, nullptr}, {"played before", 12, 340, "Leo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Engine e;
    // A null name stands for a fresh install: nothing is written, and the zeros expected below
    // come from missing keys.
    if (c.name) {
      e.prefs().SetInt("Score", c.score);
      e.prefs().SetInt("ScorePartidaGanada", c.points);
      e.prefs().SetString("NamePlayer", c.name);
    }
    // Until a DatosLocales has started, the cache holds its built-in name, even in the case where
    // Leo is already stored.
    EXPECT_EQ(DatosLocales::Statics(e).NamePlayer, "Quorvix");
    Display d = MakeDisplay(e);
    e.Tick();
    EXPECT_EQ(d.score->text, std::to_string(c.score));
    // The coin text shows ScorePartidaGanada, the total GanarPuntos adds to, while the score text
    // shows Score, which PuntosMonedas raises.
    EXPECT_EQ(d.coins->text, std::to_string(c.points));
    EXPECT_EQ(d.name->text, c.name ? c.name : "");
    EXPECT_EQ(DatosLocales::Statics(e).ScorePartidaGanada, c.points);
    const std::string cachedName = DatosLocales::Statics(e).NamePlayer;

    // The accents, the comma and the ordinal sign must come through the field, the store and the
    // label unchanged.
    ASSERT_TRUE(d.entry->Type("Ñandú, el 2º"));
    EXPECT_EQ(e.prefs().GetString("NamePlayer"), "Ñandú, el 2º");
    EXPECT_EQ(d.name->text, "Ñandú, el 2º");
    EXPECT_EQ(DatosLocales::Statics(e).NamePlayer, cachedName) << "the cached name waits for the next start";
  }
}

TEST(DatosLocales, CacheIsPerDevice) {
  Engine a, b;
  a.prefs().SetInt("Score", 3);
  MakeDisplay(a);
  a.Tick();
  EXPECT_EQ(DatosLocales::Statics(a).Score, 3);
  // Engine b shares the process with a but has its own cache, so the 3 loaded by a must not appear
  // here.
  EXPECT_EQ(DatosLocales::Statics(b).Score, 0);
}

TEST(GanarPuntos, AwardsAddToTheRunningTotal) {
  struct Case {
    int stored;
    std::vector<int> awards;
    // storedAfter[i] is the total once awards[i] has been saved: 100 + 10 = 110, then 110 + 40 =
    // 150. A negative award may take the total below zero, as 50 - 70 = -20.
    std::vector<int> storedAfter;
  };
  const Case cases[] = {
      {100, {10, 40}, {110, 150}},
      {100, {0}, {100}},
      {50, {-70}, {-20}},  // no bound
  };
  for (const Case& c : cases) {
    Engine e;
    e.prefs().SetInt("ScorePartidaGanada", c.stored);
    MakeDisplay(e);
    auto& award = e.CreateObject("Rig").AddComponent<GanarPuntos>();
    e.Tick();
    for (std::size_t i = 0; i < c.awards.size(); ++i) {
      award.SavePuntos(c.awards[i]);
      EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), c.storedAfter[i]);
      EXPECT_EQ(award.puntos, c.storedAfter[i]);
    }
  }
}

TEST(PuntosMonedas, EachPickupStoresTheCoinCount) {
  Engine e;
  e.prefs().SetInt("Score", 7);
  MakeDisplay(e);
  auto& coins = e.CreateObject("Rig").AddComponent<PuntosMonedas>();
  e.Tick();
  // From a stored 7, two pickups give 8 and then 9. Counting the first pickup again on the second
  // save would give 10.
  for (int expected : {8, 9}) {
    coins.monedas += 1;  // what the coin pickup does
    coins.SaveCoins();
    EXPECT_EQ(e.prefs().GetInt("Score"), expected);
  }
}

// An award component starting while the cache lags the store (no profile display since the
// last award, or none at all in this run) must not write an older total back.
TEST(GanarPuntos, AStaleCacheNeverUndoesEarlierAwards) {
  struct Case {
    const char* label;
    bool displayFirst;
  };
  for (const Case c : {Case{"display started before", true}, Case{"no display in this run", false}}) {
    SCOPED_TRACE(c.label);
    Engine e;
    e.prefs().SetInt("ScorePartidaGanada", 500);
    e.prefs().SetInt("Score", 20);
    if (c.displayFirst) MakeDisplay(e);
    e.Tick();
    e.prefs().SetInt("ScorePartidaGanada", 450);  // spent in the shop since the display started
    // Each round acts as a new course with a new rig. Building on the stored 450 gives 450 + 3 *
    // 100 = 750 points, and the coins go from 20 to 23; starting from the cached 500 would end at
    // 800.
    for (int course = 0; course < 3; ++course) {
      SceneObject& rig = e.CreateObject("Rig");
      auto& award = rig.AddComponent<GanarPuntos>();
      auto& coins = rig.AddComponent<PuntosMonedas>();
      e.Tick();
      award.SavePuntos(100);
      coins.monedas += 1;
      coins.SaveCoins();
      e.Destroy(rig);
      e.Tick();
    }
    EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 750);
    EXPECT_EQ(e.prefs().GetInt("Score"), 23);
    // Saving an award also refreshes the cache, so it agrees with the store again even when no
    // display ever ran.
    EXPECT_EQ(DatosLocales::Statics(e).ScorePartidaGanada, 750);
  }
}

TEST(Awards, TwoGamesOnOneProfileKeepEveryAward) {
  // The process id in the file name keeps test processes running at the same time from sharing a
  // profile.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("pr_awards_" + std::to_string(::getpid()) + ".db")).string();
  std::filesystem::remove(path);
  {
    // The starting total is written before either engine opens the profile, so both begin from 40.
    Prefs::Open(path)->SetInt("ScorePartidaGanada", 40);
    EngineConfig cfg = test::TestConfig();
    cfg.profilePath = path;
    Engine a(cfg), b(cfg);
    GanarPuntos* award[2];
    PuntosMonedas* coins[2];
    Engine* engines[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
      Engine::BuildScope scope(*engines[i]);
      SceneObject& rig = engines[i]->CreateObject("Player");
      award[i] = &rig.AddComponent<GanarPuntos>();
      coins[i] = &rig.AddComponent<PuntosMonedas>();
    }
    a.Tick();
    b.Tick();  // both rigs started from the same stored totals
    // The saves add up across both games: 40 + 100 = 140, then 220, then 270. If the second game
    // used the total it started with, it would store 40 + 80 = 120 and lose the first award.
    award[0]->SavePuntos(100);
    award[1]->SavePuntos(80);
    award[0]->SavePuntos(50);
    for (int i = 0; i < 3; ++i) {
      // The games take turns as 0, 1, 0, so three coins from two rigs must add up to 3.
      coins[i % 2]->monedas += 1;
      coins[i % 2]->SaveCoins();
    }
    EXPECT_EQ(award[0]->puntos, 270) << "a rig's total follows the store";
    EXPECT_EQ(b.prefs().GetInt("ScorePartidaGanada"), 270);
    EXPECT_EQ(a.prefs().GetInt("Score"), 3);
  }
  // Both engines went out of scope with the block above, so this reads what was really left in the
  // file.
  EXPECT_EQ(Prefs::Open(path)->GetInt("ScorePartidaGanada"), 270);
  std::filesystem::remove(path);
  // SQLite uses these suffixes for the side files of a write-ahead log. Removing a file that is
  // not there is no error.
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
}

TEST(ModificarPref, MakesOneCopyOfItsTemplateAndShowsItsFifthChild) {
  Engine e;
  int made = 0;
  auto withChildren = [&](std::size_t n) {
    // n is captured by value because the returned factory outlives this call, while made is
    // captured by reference so that all factories share one counter.
    return [&made, n](Engine& en, Transform* parent) -> SceneObject& {
      ++made;
      SceneObject& root = en.CreateObject("Marco" + std::to_string(n), parent);
      // All children start hidden, so an active one was switched on by ModificarPref.
      for (std::size_t i = 0; i < n; ++i) en.CreateObject("Child" + std::to_string(i), &root.transform()).SetActive(false);
      return root;
    };
  };
  e.RegisterTemplate("Marco", withChildren(6));
  e.RegisterTemplate("Short", withChildren(3));
  {
    Engine::BuildScope scope(e);
    e.CreateObject("M").AddComponent<ModificarPref>().prefab = "Marco";
    e.CreateObject("S").AddComponent<ModificarPref>().prefab = "Short";
    e.CreateObject("Broken").AddComponent<ModificarPref>().prefab = "Nope";
  }
  e.Tick();
  // The second tick would expose a component that makes a copy every frame. The count of 2 is one
  // Marco and one Short, as Nope has no factory to run.
  e.Tick();
  EXPECT_EQ(made, 2);
  SceneObject* copy = e.FindObject("Marco6");
  ASSERT_NE(copy, nullptr);
  // ChildAt counts from zero, so index 4 is the fifth child; the other five must stay hidden.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(copy->ChildAt(i)->activeSelf(), i == 4) << "child " << i;
  EXPECT_TRUE(e.log().HasSubstring("template 'Short' has 3 children; child 4 is not there"));
  EXPECT_TRUE(e.log().HasSubstring("cannot instantiate template 'Nope'"));
}

}  // namespace
}  // namespace pr
