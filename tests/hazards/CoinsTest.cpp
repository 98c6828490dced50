/*
 * Drives coins through the real physics step, checking layout, pickup, refill and scoring. A test
 * builds a CoinCourse, ticks it once so the manager lays out its coins, then teleports characters
 * onto slots with Walk. Results are read from the active coins, the manager's list, the players'
 * totals and the stored "Score". A taken coin leaves the row one short until a later physics step
 * refills it, so checks made right after Walk see a different count from those made after more
 * time.
 */
#include <gtest/gtest.h>

#include <set>

#include "hazards/ManagerMonedas.h"
#include "hazards/ObtenerMonedas.h"
#include "match/PuntosMonedas.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Widgets.h"
#include "survival/CourseFixture.h"

namespace pr {
namespace {

// `slots` coin slots in a row on a floor (slot i at x = 3 i), each with its coin as child
// 0 (a trigger sphere), a manager, the on-screen counter, and a player whose profile
// "Score" starts at `score`.
struct CoinCourse {
  Engine e{test::TestConfig()};
  ManagerMonedas* manager = nullptr;
  std::vector<SceneObject*> coins;
  Text* counter = nullptr;
  test::Rig player;
  PuntosMonedas* total = nullptr;

  // `bare` more slots at the end have no coin.
  CoinCourse(int slots, int wanted, int score = 12, int bare = 0) {
    // The score is stored before PuntosMonedas exists, so the total it shows after the first tick
    // comes from the profile.
    e.prefs().SetInt("Score", score);
    Engine::BuildScope scope(e);
    test::MakeFloor(e, Vec3(0), Vec3(200, 1, 40));
    counter = &test::MakeObject(e, "CanMonedas").AddComponent<Text>();
    SceneObject& box = test::MakeObject(e, "Monedas");
    SceneObject& holder = test::MakeObject(e, "ManagerMonedas");
    manager = &holder.AddComponent<ManagerMonedas>();
    manager->CanMonedasPartida = wanted;
    manager->monedaContenedor = &box;
    for (int i = 0; i < slots; ++i) {
      // Positions are in world space even under a parent: slot 2 and its coin are both given x =
      // 6, where Walk goes. Neighbouring spheres of radius 0.5 leave 2 units between them.
      const Vec3 at(3.0f * static_cast<float>(i), 0, 0);
      SceneObject& slot = test::MakeObject(e, "Slot" + std::to_string(i), at, &box.transform());
      SceneObject& coin = test::MakeObject(e, "Moneda", at + Vec3(0, 1, 0), &slot.transform());
      auto& sphere = coin.AddComponent<SphereCollider>();
      sphere.isTrigger = true;
      sphere.radius = 0.5f;
      auto& pickup = coin.AddComponent<ObtenerMonedas>();
      pickup.manager = manager;
      pickup.canMonedas = counter;
      // The index here equals the slot index; shown, Walk and the check of posicion rely on that.
      coins.push_back(&coin);
    }
    // Bare slots come after the others, so the first one has index `slots`, and they have no entry
    // in coins.
    for (int i = 0; i < bare; ++i) test::MakeObject(e, "Bare", Vec3(-10, 0, 0), &box.transform());
    player = test::MakeCharacter(e, "Player", Vec3(0, 0, 15));
    total = &player.root->AddComponent<PuntosMonedas>();
  }

  std::set<int> shown() const {
    std::set<int> s;
    for (std::size_t i = 0; i < coins.size(); ++i)
      if (coins[i]->activeSelf()) s.insert(static_cast<int>(i));
    return s;
  }

  // Steps a character onto the coin of `slot` until it is gone (or a second passes), then
  // off again.
  void Walk(test::Rig& who, int slot) {
    who.locomotion->SetPosition(Vec3(3.0f * static_cast<float>(slot), 0, 0));
    // This deadline comes before the 2.0 limit of RunUntil, so a coin nobody takes simply ends the
    // wait.
    const double until = e.time() + 1.0;
    // Stopping as soon as the coin is off lets a test see the gap before the refill closes it.
    e.RunUntil([&] { return !coins[static_cast<std::size_t>(slot)]->activeSelf() || e.time() >= until; }, 2.0);
    who.locomotion->SetPosition(Vec3(0, 0, 15));
  }
};

TEST(Coins, LaidOutOnDistinctSlotsAndEverySlotWhenTooFew) {
  // The number shown is the smaller of slots and wanted, and the log line is due only when slots
  // run short: 5 slots for 7 coins logs, 3 slots for 0 coins does not.
  const struct {
    int slots, wanted, shown;
    bool logged;
  } cases[] = {{10, 7, 7, false}, {7, 7, 7, false}, {5, 7, 5, true}, {0, 7, 0, true}, {3, 0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.slots << " slots, " << c.wanted << " wanted");
    CoinCourse course(c.slots, c.wanted);
    course.e.Tick();
    const auto shown = course.shown();
    EXPECT_EQ(shown.size(), static_cast<std::size_t>(c.shown));
    // A slot drawn twice would make the manager's list longer than the set of active coins.
    EXPECT_EQ(course.manager->monedasActivas().size(), static_cast<std::size_t>(c.shown)) << "no repeats";
    for (int s : shown) EXPECT_EQ(course.coins[static_cast<std::size_t>(s)]->GetComponent<ObtenerMonedas>()->posicion, s);
    EXPECT_EQ(course.e.log().HasSubstring("coins wanted but only"), c.logged);
  }
}

TEST(Coins, APickupCountsStoresAndIsRefilledOnTheNextPhysicsStep) {
  // With 10 slots three are free before the pickup; with 7 none is, so the refill has a single
  // choice.
  for (int slots : {10, 7}) {
    SCOPED_TRACE(::testing::Message() << slots << " slots");
    CoinCourse course(slots, 7);
    course.e.Tick();
    EXPECT_EQ(course.total->monedas, 12);
    const auto before = course.shown();
    const int taken = *before.begin();
    course.Walk(course.player, taken);
    EXPECT_EQ(course.counter->text, "13");
    EXPECT_EQ(course.total->monedas, 13);
    EXPECT_EQ(course.e.prefs().GetInt("Score"), 13);
    EXPECT_EQ(course.shown().size(), 6u);

    course.e.RunFor(0.05);  // at least one physics step
    const auto after = course.shown();
    ASSERT_EQ(after.size(), 7u);
    // The refilled slot is either one that was empty before or the one just taken. With 7 slots
    // only the second case can match.
    int added = -1;
    for (int s : after)
      if (!before.count(s) || s == taken) added = s;
    ASSERT_NE(added, -1);
    if (slots == 7) {
      EXPECT_EQ(added, taken) << "the only free slot is the one just emptied";
    }

    // A second pickup shows that the row still works after a refill and that the score goes on
    // from 13.
    course.Walk(course.player, *after.rbegin());
    EXPECT_EQ(course.e.prefs().GetInt("Score"), 14);
  }
}

TEST(Coins, BotsNeverCollect) {
  CoinCourse course(10, 7);
  test::Rig bot;
  {
    Engine::BuildScope scope(course.e);
    bot = test::MakeCharacter(course.e, "Bot", Vec3(0, 0, -15), "Untagged", false);
  }
  course.e.Tick();
  const int slot = *course.shown().begin();
  // The coin stays, so Walk lasts its full second, which gives the contact time to be delivered.
  course.Walk(bot, slot);
  EXPECT_TRUE(course.coins[static_cast<std::size_t>(slot)]->activeSelf());
  EXPECT_EQ(course.total->monedas, 12);
  EXPECT_EQ(course.e.prefs().GetInt("Score"), 12);
}

TEST(Coins, TwoPlayersOnOneCoinInOneStepCountItOnce) {
  CoinCourse course(10, 7);
  test::Rig second;
  PuntosMonedas* secondTotal = nullptr;
  {
    Engine::BuildScope scope(course.e);
    second = test::MakeCharacter(course.e, "Player2", Vec3(5, 0, 15));
    secondTotal = &second.root->AddComponent<PuntosMonedas>();
  }
  course.e.Tick();
  const int slot = *course.shown().begin();
  // No tick runs between this move and the one in Walk, so both players reach the coin before the
  // same step. The 0.3 offset keeps them off the same point.
  second.locomotion->SetPosition(Vec3(3.0f * static_cast<float>(slot), 0, 0.3f));
  course.Walk(course.player, slot);
  // Both totals start from the stored 12, so one pickup gives 12 + 12 + 1; counting it twice would
  // give 26.
  EXPECT_EQ(course.total->monedas + secondTotal->monedas, 25) << "one coin, one point";
  EXPECT_EQ(course.manager->monedasActivas().size(), 6u);
}

TEST(Coins, ReEnablingTheManagerDoesNotListTheSlotsTwice) {
  CoinCourse course(7, 7);
  course.e.Tick();
  course.manager->SetEnabled(false);
  course.manager->SetEnabled(true);
  // Listing the slots again on enable would give 14 entries.
  EXPECT_EQ(course.manager->posicionMoneda.size(), 7u);
  course.Walk(course.player, 3);
  course.e.RunFor(0.05);
  EXPECT_EQ(course.shown().size(), 7u) << "every slot still shows its one coin";
}

TEST(Coins, SlotsWithoutACoinAreReportedAndSkipped) {
  CoinCourse course(8, 7, 12, 1);
  Validation v;
  // Validation is called before the first tick, so the fault is found from the wiring alone.
  TypeOf<ManagerMonedas>().validate(*course.manager, v);
  ASSERT_EQ(v.faults().size(), 1u);
  EXPECT_EQ(v.faults()[0].reason, "slot 8 has no coin (child 0)");
  course.e.Tick();
  // The eight slots with coins still cover the seven wanted.
  EXPECT_EQ(course.shown().size(), 7u);
}

}  // namespace
}  // namespace pr
