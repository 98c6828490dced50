/*
 * Tests the shop's rules on a scene built in code by RegisterShop. OpenShop stores a balance,
 * loads the scene and runs one frame; the tests then press entry buttons or call the controller
 * directly. The outcome is spread over the prefs, the item records that last for the engine's run,
 * and the scene objects. A purchase or reset only queues a reload: the next tick performs it and
 * the one after runs the new shop's first frame, so tests tick twice and fetch the shop again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ShopFixture.h"
#include "frontend/PooledObject.h"
#include "match/DatosLocales.h"
#include "platform/store/Prefs.h"

namespace pr {
namespace {

using test::Entries;
using test::ShopNamed;

// Name, price and character index. The index is one more than the position in the list, so entry
// 1, Robot, is character 2; model 0 has no item.
const std::vector<test::ShopItemDef> kItems = {
    {"Ninja", 50, 1}, {"Robot", 100, 2}, {"Chef", 150, 3}, {"Astro", 300, 4}};

// Opens "Shop" with a balance and returns its controller after its first frame.
ShopController& OpenShop(Engine& e, int balance, const std::vector<test::ShopItemDef>& items = kItems,
                         bool withOtherShop = false) {
  // The balance is stored before the load, so the shop already finds it when it opens.
  e.prefs().SetInt("ScorePartidaGanada", balance);
  test::RegisterShop(e, items, withOtherShop);
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_TRUE(e.LoadSceneNow("Shop"));
  e.Tick();
  return ShopNamed(e);
}

// The cases sit on both sides of the limit: 100 coins cover a price of 100 while 99 do not, and a
// free item can be had with nothing.
TEST(ShopController, BuyButtonsAreInteractableExactlyWhenTheBalanceCoversThePrice) {
  const struct {
    int balance, price;
    bool interactable;
  } cases[] = {{100, 100, true}, {99, 100, false}, {0, 0, true}, {150, 100, true}, {10, 30, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.balance) + " for " + std::to_string(c.price));
    Engine e(test::TestConfig());
    ShopController& shop = OpenShop(e, c.balance, {{"X", c.price, 1}});
    EXPECT_EQ(shop.coinDisplay->text, std::to_string(c.balance));
    EXPECT_EQ(shop.coins, c.balance);
    std::vector<Item*> entries = Entries(shop);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->buttonBuy->interactable, c.interactable);
    EXPECT_EQ(entries[0]->itemName->text, "X");
    EXPECT_EQ(entries[0]->itemPrice->text, std::to_string(c.price));
    EXPECT_EQ(entries[0]->itemIcon->sprite, "icon-X");
    EXPECT_TRUE(entries[0]->itemIcon->preserveAspect);
    // The column build's lines: the flag before (the template's), the figures, the flag after.
    const auto& log = e.log().Recent();
    auto it = std::find_if(log.begin(), log.end(), [](const LogLine& l) { return l.text.starts_with("Iteractable, "); });
    // Guards the reads of it[0] to it[2]. When no line matched, the distance is 0 and the test
    // stops here.
    ASSERT_TRUE(std::distance(it, log.end()) >= 3);
    EXPECT_EQ(it[0].text, "Iteractable, X, True");
    EXPECT_EQ(it[1].text, "Item Price: " + std::to_string(c.price) + ", coins: " + std::to_string(c.balance));
    EXPECT_EQ(it[2].text, std::string("Iteractable, X, ") + (c.interactable ? "True" : "False"));
  }
}

TEST(ShopController, PreviewShowsTheModelAndLocksTheBuyButtonWhenTooDear) {
  Engine e(test::TestConfig());
  ShopController& shop = OpenShop(e, 100);
  EXPECT_TRUE(shop.characterList[0]->activeSelf());
  // With 100 coins, Ninja at 50 and Robot at 100 are within reach, while Chef at 150 and Astro at
  // 300 are not. The order goes from too dear to affordable and back, so the panel and the shared
  // buy button must switch both ways.
  const struct {
    int entry, shown;
    bool locked;
  } steps[] = {{2, 3, true}, {0, 1, false}, {1, 2, false}, {3, 4, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.entry);
    ASSERT_TRUE(Entries(shop)[s.entry]->buttonToggle->Press());
    EXPECT_EQ(shop.index, s.shown);
    // Checks all five models, so a preview that shows the new one without hiding the last one
    // fails.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shop.characterList[i]->activeSelf(), i == s.shown) << "model " << i;
    EXPECT_EQ(shop.buyButton->interactable, !s.locked);
    EXPECT_EQ(shop.strangerPanel->activeSelf(), s.locked);
  }
  EXPECT_EQ(e.prefs().GetInt("CharacterSelected"), 0) << "a preview stores nothing";
}

TEST(ShopController, PurchaseStoresBalanceOwnershipAndChoiceThenReloads) {
  Engine e(test::TestConfig());
  ShopController& shop = OpenShop(e, 150);
  // A Ref turns false once its object is destroyed, which is how the reload is proved below. The
  // plain reference `shop` must not be used after that tick.
  Ref<ShopController> before(shop);
  ASSERT_TRUE(Entries(shop)[1]->buttonBuy->Press());  // Robot, character 2, 100 coins
  EXPECT_TRUE(e.log().Has(" Item : Robot  Price = 100"));
  // The press itself stores everything, 150 - 100 = 50 included. These checks run before any tick,
  // so nothing depends on the reload to be saved.
  EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 50);
  EXPECT_EQ(DatosLocales::Statics(e).ScorePartidaGanada, 50) << "the profile cache follows";
  EXPECT_EQ(e.prefs().GetInt("vs2"), 1);
  EXPECT_EQ(e.prefs().GetInt("CharacterSelected"), 2);
  // Buying unlocks the model in the old scene too, by changing its tag from "Locked".
  EXPECT_EQ(shop.characterList[2]->tag(), "Untagged");
  EXPECT_EQ(e.pendingScene(), "Shop");
  e.Tick();  // the reload
  e.Tick();  // the new shop's first frame
  EXPECT_FALSE(before) << "a fresh shop scene";
  ShopController& fresh = ShopNamed(e);
  EXPECT_EQ(fresh.coinDisplay->text, "50");
  EXPECT_TRUE(fresh.characterList[2]->activeSelf());
  EXPECT_FALSE(fresh.characterList[0]->activeSelf());
  const std::vector<Item*> entries = Entries(fresh);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const bool bought = i == 1;
    // A bought entry shows its bought mark and gives up its preview; the other three stay as they
    // were.
    EXPECT_EQ(entries[i]->buttonBought->gameObject().activeSelf(), bought);
    EXPECT_EQ(entries[i]->buttonToggle->interactable, !bought);
  }
  EXPECT_TRUE(entries[0]->buttonBuy->interactable) << "50 still buys Ninja";
  EXPECT_FALSE(entries[1]->buttonBuy->interactable);
}

// The buy button follows the balance alone: 500 covers 50, so it stays on although the record says
// purchased. That flag governs only the preview button and the bought mark.
TEST(ShopController, BoughtItemStillAffordableKeepsItsBuyButton) {
  Engine e(test::TestConfig());
  ShopController& shop = OpenShop(e, 500, {{"Ninja", 50, 1, true}});
  Item& entry = *Entries(shop)[0];
  EXPECT_TRUE(entry.buttonBuy->interactable);
  EXPECT_FALSE(entry.buttonToggle->interactable);
  EXPECT_TRUE(entry.buttonBought->gameObject().activeSelf());
}

TEST(ShopController, PurchaseNeverLeavesANegativeBalance) {
  Engine e(test::TestConfig());
  ShopController& shop = OpenShop(e, 120);
  Item& astro = *Entries(shop)[3];  // 300 coins
  EXPECT_FALSE(astro.buttonBuy->Press()) << "not interactable";
  // Forces the button on to show that the balance is checked again in the purchase itself and not
  // only by the disabled button. The press then returns true, as the click was delivered, yet
  // nothing is sold.
  astro.buttonBuy->interactable = true;  // the action is reached anyway
  EXPECT_TRUE(astro.buttonBuy->Press());
  shop.BuyItem(*astro.shopItem);
  EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 120);
  // A refused purchase must leave no trace: no key is created, the record is unchanged and no
  // reload is queued.
  EXPECT_FALSE(e.prefs().HasKey("vs4"));
  EXPECT_FALSE(e.prefs().HasKey("CharacterSelected"));
  EXPECT_FALSE(astro.shopItem->purchased);
  EXPECT_EQ(e.pendingScene(), "");
  EXPECT_TRUE(e.log().HasSubstring("cannot buy 'Astro' for 300 with a balance of 120"));
  // No tick runs from here on, so the same shop and entry stay usable. The balance goes from 120
  // to 70 to 20, and the third press is refused because 20 does not cover 50.
  EXPECT_TRUE(Entries(shop)[0]->buttonBuy->Press()) << "an affordable one still sells";
  EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 70);
  // A second tap before the reload finds the button still on but the balance spent.
  EXPECT_TRUE(Entries(shop)[0]->buttonBuy->Press());
  EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 20);
  EXPECT_TRUE(Entries(shop)[0]->buttonBuy->Press());
  EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 20);
  EXPECT_TRUE(e.log().HasSubstring("cannot buy 'Ninja' for 50 with a balance of 20"));
}

TEST(ShopController, ResetClearsOwnershipOnly) {
  Engine e(test::TestConfig());
  ShopController& shop = OpenShop(e, 400);
  // Character 0 has no item in this shop. Its key is set by hand to show that the reset covers the
  // models and not just the items on sale.
  e.prefs().SetInt("vs0", 1);
  ASSERT_TRUE(Entries(shop)[2]->buttonBuy->Press());  // Chef, character 3, 150
  e.Tick();
  e.Tick();
  ASSERT_TRUE(Entries(ShopNamed(e))[0]->buttonBuy->Press());  // Ninja, character 1, 50
  e.Tick();
  e.Tick();
  ShopController& owned = ShopNamed(e);
  EXPECT_TRUE(Entries(owned)[0]->buttonBought->gameObject().activeSelf());
  owned.ResetShop();
  EXPECT_EQ(e.pendingScene(), "Shop");
  e.Tick();
  e.Tick();
  // Covers the keys of all five models, vs0 included.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e.prefs().GetInt("vs" + std::to_string(i)), 0) << i;
  for (Item* entry : Entries(ShopNamed(e))) {
    EXPECT_FALSE(entry->buttonBought->gameObject().activeSelf());
    // The records outlive the scene, so the reset must clear their flag as well; otherwise the
    // reloaded shop would still show the items as bought.
    EXPECT_FALSE(entry->shopItem->purchased);
  }
  // 400 - 150 - 50 = 200: the money stays spent, and the last purchase, Ninja, stays the selected
  // character.
  EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 200);
  EXPECT_EQ(e.prefs().GetInt("CharacterSelected"), 1);
}

TEST(ShopController, RefreshReusesThePooledEntriesAndEachClickActsOnce) {
  Engine e(test::TestConfig());
  std::vector<test::ShopItemDef> items = kItems;
  // A fifth item whose record is already purchased. Entries that trade places over the refreshes
  // would carry its bought mark to another item if it were not set anew each time.
  items.push_back({"Pirate", 10, 1, true});
  ShopController& shop = OpenShop(e, 400, items);
  const std::vector<SceneObject*> pooled = test::PooledObjects(e);
  // Compared as sets, because a refresh may hand the same objects out in another order.
  const std::set<SceneObject*> made(pooled.begin(), pooled.end());
  ASSERT_EQ(made.size(), 5u);
  for (int refresh = 0; refresh < 3; ++refresh) shop.RefreshDisplay();
  const std::vector<SceneObject*> after = test::PooledObjects(e);
  EXPECT_EQ(std::set<SceneObject*>(after.begin(), after.end()), made) << "no entry made or lost";
  std::set<SceneObject*> inColumn;
  for (Item* entry : Entries(shop)) inColumn.insert(&entry->gameObject());
  EXPECT_EQ(inColumn, made);
  // All five entries are in the column, so none may be left waiting in the pool.
  EXPECT_TRUE(shop.objectPool->inactiveInstance.empty());
  // The entries changed places; each shows its current item's bought state.
  for (Item* entry : Entries(shop)) {
    SCOPED_TRACE(entry->shopItem->itemName);
    EXPECT_EQ(entry->buttonBought->gameObject().activeSelf(), entry->shopItem->purchased);
    EXPECT_EQ(entry->buttonToggle->interactable, !entry->shopItem->purchased);
    // An entry that is reused must not gather listeners. If each fill added one, the opening and
    // three refreshes would leave four, and a single click would try to buy four times.
    EXPECT_EQ(entry->buttonBuy->listenerCount(), 1u);
  }
  // Only the objects change places; the column still follows the item list, so entry 1 is Robot.
  Item& robot = *Entries(shop)[1];
  ASSERT_EQ(robot.shopItem->itemName, "Robot");
  ASSERT_TRUE(robot.buttonBuy->Press());
  EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 300) << "charged once";
  EXPECT_EQ(e.log().Count(" Item : Robot  Price = 100"), 1u);
}

TEST(ShopPool, ForeignObjectIsDestroyedAndLeavesTheColumnAtOnce) {
  Engine e(test::TestConfig());
  ShopController& shop = OpenShop(e, 100);
  // Placed in the column without a PooledObject, so the pool cannot claim it as its own.
  Ref<SceneObject> stray(test::MakeObject(e, "Stray", Vec3(0), shop.contentPanel.Get()));
  shop.RemoveButtons();
  // The stray must be out of the column before any tick, although it is destroyed only by the next
  // one. The four real entries are by then waiting in the pool.
  EXPECT_EQ(shop.contentPanel->childCount(), 0u);
  EXPECT_TRUE(e.log().Has("Stray was returned to a pool it wasn't spawned from! Destroying."));
  EXPECT_EQ(shop.objectPool->inactiveInstance.size(), kItems.size());
  e.Tick();
  EXPECT_FALSE(stray);
  shop.AddButtons();
  EXPECT_EQ(Entries(shop).size(), kItems.size());
  // Still four, so AddButtons took the waiting entries back and made no new ones.
  EXPECT_EQ(test::PooledObjects(e).size(), kItems.size());
}

TEST(ShopController, StoredChoiceOutsideTheModelsShowsModelZero) {
  Engine e(test::TestConfig());
  // Five models allow 0 to 4, so 7 is refused with a log line and the shop opens on model 0.
  // Previewing still works afterwards.
  e.prefs().SetInt("CharacterSelected", 7);
  ShopController& shop = OpenShop(e, 100);
  EXPECT_EQ(shop.index, 0);
  EXPECT_TRUE(shop.characterList[0]->activeSelf());
  EXPECT_TRUE(e.log().HasSubstring("stored CharacterSelected 7 is not a character"));
  ASSERT_TRUE(Entries(shop)[0]->buttonToggle->Press());
  EXPECT_EQ(shop.index, 1);
}

TEST(ShopController, TransferHandsAnItemToTheOtherShopWhenItsBalanceCovers) {
  Engine e(test::TestConfig());
  ShopController& shop = OpenShop(e, 100, kItems, true);
  ShopController& other = ShopNamed(e, "Other");
  EXPECT_EQ(other.coins, 100);
  // Too dear for the other shop: nothing changes.
  Item& astro = *Entries(shop)[3];
  // HandleClick is called directly because entries built in code have no Button on their root.
  // Astro at 300 exceeds the other shop's 100 coins.
  astro.HandleClick();
  EXPECT_EQ(shop.shopItems.size(), 4u);
  EXPECT_TRUE(other.shopItems.empty());
  // Robot costs exactly the other shop's balance.
  ShopItem& robot = *Entries(shop)[1]->shopItem;
  Entries(shop)[1]->HandleClick();
  ASSERT_EQ(shop.shopItems.size(), 3u);
  EXPECT_TRUE(std::none_of(shop.shopItems.begin(), shop.shopItems.end(), [&](const ShopItemRef& r) { return r.get() == &robot; }));
  ASSERT_EQ(other.shopItems.size(), 1u);
  EXPECT_EQ(other.shopItems[0].get(), &robot);
  EXPECT_EQ(Entries(shop).size(), 3u);
  ASSERT_EQ(Entries(other).size(), 1u);
  EXPECT_EQ(Entries(other)[0]->itemName->text, "Robot");
  EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 100) << "the hand-over stores nothing";
  // Handing an item to the shop it is in keeps it there.
  other.otherShop = &other;
  Entries(other)[0]->HandleClick();
  EXPECT_EQ(other.shopItems.size(), 1u);
}

TEST(ShopController, AddAndRemoveItem) {
  ShopItem a{"A", "", 1, 1, false}, b{"B", "", 1, 2, false};
  // The list refers to `a` and `b` themselves, so entries are matched by object and checked by
  // address.
  std::vector<ShopItemRef> list{a, b, a};
  ShopController::RemoveItem(a, list);
  // Both references to `a` go in one call. AddItem, in contrast, appends without looking for
  // duplicates, so two more calls give a size of 3.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].get(), &b);
  ShopController::AddItem(a, list);
  ShopController::AddItem(a, list);
  EXPECT_EQ(list.size(), 3u);
  ShopController::RemoveItem(a, list);
  EXPECT_EQ(list, std::vector<ShopItemRef>{b});
}

}  // namespace
}  // namespace pr
