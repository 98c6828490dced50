#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "bots/ManagerBots.h"
#include "bots/SkinIaSelect.h"
#include "bots/SkinsIA.h"
#include "match/SeleccionDeScena.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

// A bot root as a course places it: ten inactive looks and a "nombre" label.
SkinsIA& MakeDressedBot(Engine& e, const std::string& name, int id) {
  SceneObject& root = test::MakeObject(e, name, Vec3(static_cast<float>(id), 0, 0));
  auto& skins = root.AddComponent<SkinsIA>();
  skins.IdBot = id;
  for (int k = 0; k < SkinsIA::kLookCount; ++k) {
    SceneObject& look = e.CreateObject("look" + std::to_string(k), &root.transform());
    look.SetActive(false);
    skins.skinsIa.push_back(Ref<SceneObject>(look));
  }
  skins.nombreIA = e.CreateObject("nombre", &root.transform()).AddComponent<TextMesh>();
  return skins;
}

// A course: the roster first, then six bots with identities 0..5 and one extra bot.
void BuildCourse(Engine& e) {
  auto& roster = e.CreateObject("Bots").AddComponent<ManagerBots>();
  for (int id = 0; id < 6; ++id) roster.bots.push_back(Ref<SceneObject>(MakeDressedBot(e, "Bot" + std::to_string(id), id).gameObject()));
  roster.bots.push_back(Ref<SceneObject>(MakeDressedBot(e, "BotExtra", 0).gameObject()));
}

// A record in the middle of a match: looks and names already drawn.
SeleccionDeScena& MakeDrawnRecord(Engine& e, int counter) {
  auto& record = e.CreateObject("CambioScena").AddComponent<SeleccionDeScena>();
  record.numSkinIA = {0, 1, 2, 3, 4, 5};
  record.nombresGuardaPartida = {"Ana", "Beto", "Cira", "Dani", "Eloy", "Fina"};
  record.countMapaActual = counter;
  return record;
}

SeleccionDeScena& MakeRecord(Engine& e) {
  auto& record = e.CreateObject("CambioScena").AddComponent<SeleccionDeScena>();
  record.seleccionScenaOffline = {"CourseA", "CourseB", "CourseC"};
  record.numSkinIA = std::vector<std::int32_t>(6, 0);
  record.nombresIA = {"Ana", "Beto", "Cira", "Dani", "Eloy", "Fina", "Gus", "Hugo", "Ines", "Juan"};
  for (const char* c : {"CourseA", "CourseB", "CourseC"}) e.RegisterScene(c, BuildCourse);
  return record;
}

int ActiveLook(const SkinsIA& s) {
  int found = -1;
  for (int k = 0; k < static_cast<int>(s.skinsIa.size()); ++k)
    if (s.skinsIa[k]->activeSelf()) {
      if (found != -1) return -2;  // more than one look
      found = k;
    }
  return found;
}

int InactiveAmongFirstSix(Engine& e) {
  int out = 0;
  for (int id = 0; id < 6; ++id) {
    bool present = false;
    e.ForEachObject([&](SceneObject& o) {
      if (o.name() == "Bot" + std::to_string(id) && o.activeSelf()) present = true;
    });
    out += present ? 0 : 1;
  }
  return out;
}

// A whole match: the counter goes 1, 2, 3; 0, 2 and 3 distinct bots of the first six
// leave; the extra bot always runs; every running bot wears the look and name the record
// drew for its identity, the same on every course.
TEST(BotRoster, MatchAdvancesCounterThinsBotsAndKeepsIdentities) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Engine e(test::TestConfig(seed));
    SeleccionDeScena& record = MakeRecord(e);
    std::map<int, std::pair<int, std::string>> identity;  // IdBot -> look, name
    const int removed[] = {0, 2, 3};
    for (int course = 1; course <= 3; ++course) {
      record.GoScene();
      e.Tick();  // the load happens at the end of this frame
      e.Tick();  // the course's components start
      ASSERT_EQ(record.getContadorDeMapas(), course);
      EXPECT_EQ(InactiveAmongFirstSix(e), removed[course - 1]);
      ASSERT_NE(e.FindObject("BotExtra"), nullptr) << "bots past the first six always run";
      for (SkinsIA* s : e.FindObjectsOfType<SkinsIA>()) {
        if (s->gameObject().name() == "BotExtra") continue;
        const int look = ActiveLook(*s);
        EXPECT_EQ(look, record.numSkinIA[s->IdBot]);
        EXPECT_EQ(s->nombreIA->text, record.nombresGuardaPartida[s->IdBot]);
        auto [it, fresh] = identity.try_emplace(s->IdBot, look, s->nombreIA->text);
        if (!fresh) {
          EXPECT_EQ(it->second, std::make_pair(look, s->nombreIA->text)) << "bot " << s->IdBot;
        }
      }
    }
    EXPECT_EQ(e.log().ErrorCount(), 0u);
  }
}

// Counter values past the third course remove nobody; the removal never hangs when
// fewer of the first six bots are active than must leave.
TEST(BotRoster, RemovalCountsAndShortRosters) {
  const struct {
    int counterBefore;
    int activeOfSix;  // bots 0..activeOfSix-1 start active, the others inactive
    int expectInactive;
    bool expectError;
  } cases[] = {
      {0, 6, 0, false}, {1, 6, 2, false}, {2, 6, 3, false}, {3, 6, 0, false}, {7, 6, 0, false},
      {1, 1, 6, true},  {2, 2, 6, true},  {2, 0, 6, true},  {2, 3, 6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("counter " + std::to_string(c.counterBefore) + ", active " + std::to_string(c.activeOfSix));
    Engine e;
    SeleccionDeScena& record = MakeDrawnRecord(e, c.counterBefore);
    BuildCourse(e);
    for (int id = c.activeOfSix; id < 6; ++id) e.FindObject("Bot" + std::to_string(id))->SetActive(false);
    e.Tick();
    EXPECT_EQ(record.getContadorDeMapas(), c.counterBefore + 1);
    EXPECT_EQ(InactiveAmongFirstSix(e), c.expectInactive);
    EXPECT_NE(e.FindObject("BotExtra"), nullptr);
    EXPECT_EQ(e.log().ErrorCount() > 0, c.expectError);
  }
}

TEST(BotRoster, RosterShorterThanSixDrawsOnlyWhatIsThere) {
  Engine e;
  MakeDrawnRecord(e, 2);  // third course: three leave
  auto& roster = e.CreateObject("Bots").AddComponent<ManagerBots>();
  for (int i = 0; i < 4; ++i) roster.bots.push_back(Ref<SceneObject>(e.CreateObject("B" + std::to_string(i))));
  e.Tick();
  int inactive = 0;
  for (auto& b : roster.bots) inactive += b->activeSelf() ? 0 : 1;
  EXPECT_EQ(inactive, 3);
}

TEST(BotRoster, MissingMatchRecordIsLoggedAndEveryBotRuns) {
  Engine e;
  BuildCourse(e);
  e.Tick();
  EXPECT_EQ(InactiveAmongFirstSix(e), 0);
  EXPECT_TRUE(e.log().HasSubstring("ManagerBots on 'Bots': no match record"));
  EXPECT_TRUE(e.log().HasSubstring("SkinsIA on 'Bot0': no match record"));
}

TEST(BotSkins, IdentityOutsideTheRecordIsLoggedNotFatal) {
  Engine e;
  auto& record = e.CreateObject("CambioScena").AddComponent<SeleccionDeScena>();
  record.numSkinIA = {3, 3, 3, 3, 3, 12};
  record.nombresGuardaPartida = {"Ana", "Beto"};
  SkinsIA& bad = MakeDressedBot(e, "Bad", 9);
  SkinsIA& noLook = MakeDressedBot(e, "NoLook", 5);
  SkinsIA& good = MakeDressedBot(e, "Good", 1);
  e.Tick();
  EXPECT_EQ(ActiveLook(bad), -1);
  EXPECT_EQ(ActiveLook(noLook), -1);
  EXPECT_EQ(ActiveLook(good), 3);
  EXPECT_EQ(good.nombreIA->text, "Beto");
  EXPECT_TRUE(e.log().HasSubstring("IdBot 9 has no look"));
  EXPECT_TRUE(e.log().HasSubstring("no look numbered 12 for bot 5"));
  EXPECT_TRUE(e.log().HasSubstring("IdBot 5 has no name"));
}

TEST(BotSkins, RandomLookPicksEachOfItsOwnLooks) {
  std::set<int> seen;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    Engine e(test::TestConfig(seed));
    auto& sel = e.CreateObject("Char").AddComponent<SkinIaSelect>();
    for (int k = 0; k < 3; ++k) {
      SceneObject& look = e.CreateObject("look", &sel.gameObject().transform());
      look.SetActive(false);
      sel.skins.push_back(Ref<SceneObject>(look));
    }
    e.Tick();
    int active = 0;
    for (int k = 0; k < 3; ++k)
      if (sel.skins[k]->activeSelf()) ++active, seen.insert(k);
    EXPECT_EQ(active, 1);
  }
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));

  Engine e;
  e.CreateObject("Empty").AddComponent<SkinIaSelect>();
  e.Tick();
  EXPECT_TRUE(e.log().HasSubstring("SkinIaSelect on 'Empty': no looks"));
}

}  // namespace
}  // namespace pr
