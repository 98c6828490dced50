/*
 * Loads the shop as JSON content through ContentLibrary and works it as a player would, by
 * pressing buttons and ticking the engine. Two tests paste a chosen item list into the scene text
 * below, while the one on the shipped shop takes scene and entry from the content directory.
 * Results are read back from the prefs, the scene objects and the error log. A purchase or a reset
 * reloads the scene, so pointers into the shop have to be looked up again after the ticks that
 * follow.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frontend/FrontendTypes.h"
#include "frontend/Item.h"
#include "frontend/ShopController.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/TypeRegistry.h"
#include "platform/store/Prefs.h"
#include "platform/ui/UiTypes.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

// A shop scene as a content author writes it; the items are the shipped item files.
std::string ShopScene(const std::string& items) {
  // `items` is pasted in as raw JSON, so callers pass the brackets too, or a bare string to
  // provoke a fault. The scene has three models, which makes 0 to 2 the valid character indexes.
  // `otherShop` points back at this same shop.
  return R"({ "objects": [
    { "id": "models", "name": "Models", "children": [
      { "id": "m0", "name": "Model0" },
      { "id": "m1", "name": "Model1", "tag": "Locked" },
      { "id": "m2", "name": "Model2", "tag": "Locked" } ] },
    { "id": "canvas", "name": "Canvas", "children": [
      { "id": "coins", "name": "Coins", "components": [ { "type": "Text" } ] },
      { "id": "column", "name": "Column" },
      { "id": "buy", "name": "BuyButton", "components": [ { "type": "Button" }, { "type": "BuyButton" } ] },
      { "id": "stranger", "name": "Stranger", "active": false },
      { "id": "reset", "name": "Reset", "components": [ { "type": "Button",
          "onClick": [ { "ref": "shop", "component": "ShopController", "method": "ResetShop" } ] } ] } ] },
    { "id": "pool", "name": "Pool", "components": [ { "type": "ShopPool", "prefab": "ShopEntry" } ] },
    { "id": "audio", "name": "Audio", "components": [ { "type": "AudioManager", "audio": "shop-theme" } ] },
    { "id": "shop", "name": "Shop", "components": [ { "type": "ShopController",
      "shopItems": )" + items + R"(,
      "coinDisplay": { "ref": "coins", "component": "Text" },
      "objectPool": { "ref": "pool", "component": "ShopPool" },
      "otherShop": { "ref": "shop", "component": "ShopController" },
      "contentPanel": { "ref": "column" },
      "buyButton": { "ref": "buy", "component": "Button" },
      "strangerPanel": { "ref": "stranger" },
      "characters": { "ref": "models" } } ] } ] })";
}

// References resolve by "id" within the template. The root carries a Button of its own that calls
// Item.HandleClick, apart from the preview and buy buttons on its children, and "bought" starts
// inactive.
const char* const kEntryTemplate = R"({ "objects": [
  { "id": "entry", "name": "Entry",
    "components": [ { "type": "Item",
      "buttonToggle": { "ref": "preview", "component": "Button" },
      "buttonBuy": { "ref": "buy", "component": "Button" },
      "buttonBought": { "ref": "bought", "component": "Button" },
      "itemName": { "ref": "name", "component": "Text" },
      "itemPrice": { "ref": "price", "component": "Text" },
      "itemIcon": { "ref": "icon", "component": "Image" } },
      { "type": "Button", "onClick": [ { "ref": "entry", "component": "Item", "method": "HandleClick" } ] } ],
    "children": [
      { "id": "preview", "components": [ { "type": "Button" } ] },
      { "id": "buy", "components": [ { "type": "Button" } ] },
      { "id": "bought", "active": false, "components": [ { "type": "Button" } ] },
      { "id": "name", "components": [ { "type": "Text" } ] },
      { "id": "price", "components": [ { "type": "Text" } ] },
      { "id": "icon", "components": [ { "type": "Image" } ] } ] } ] })";

// `types` is declared before `library`, so it is built first and destroyed last, around the
// library that is made with it.
struct ContentFixture {
  TypeRegistry types;
  std::unique_ptr<ContentLibrary> library;
  ContentFixture() {
    RegisterUiTypes(types);
    RegisterFrontendTypes(types);
    const char* dir = std::getenv("PR_CONTENT_DIR");
    // An unset or empty PR_CONTENT_DIR falls back to "content", relative to the working directory.
    library = std::make_unique<ContentLibrary>(dir && *dir ? dir : "content", types);
    library->AddTemplateText("ShopEntry", kEntryTemplate);
  }
};

TEST(ShopContent, ShopSceneLoadsBuysAndResetsFromContent) {
  ContentFixture f;
  f.library->AddSceneText("Shop", ShopScene(R"(["Ninja", "Robot"])"));
  // CheckScene returns a list of faults, so an empty list means the scene text and its items hold
  // together.
  ASSERT_EQ(f.library->CheckScene("Shop"), std::vector<std::string>{});
  Engine e(test::TestConfig());
  f.library->Attach(e);
  e.prefs().SetInt("ScorePartidaGanada", 200);
  ASSERT_TRUE(e.LoadSceneNow("Shop"));
  e.Tick();
  auto* shop = e.FindObjectOfType<ShopController>();
  ASSERT_NE(shop, nullptr);
  ASSERT_EQ(shop->contentPanel->childCount(), 2u);
  Item* robot = shop->contentPanel->GetChild(1)->gameObject().GetComponent<Item>();
  ASSERT_NE(robot, nullptr);
  EXPECT_EQ(robot->itemName->text, robot->shopItem->itemName);
  ASSERT_TRUE(robot->buttonBuy->Press());
  // Read before the ticks, because the reload takes this entry with it.
  const int price = robot->shopItem->itemPrice;
  // The first tick carries out the reload the purchase asked for, the second runs the new shop's
  // first frame.
  e.Tick();
  e.Tick();
  shop = e.FindObjectOfType<ShopController>();
  EXPECT_EQ(shop->coinDisplay->text, std::to_string(200 - price));
  // The ownership key is "vs" followed by the item's character index, here 2 for Robot.
  EXPECT_EQ(e.prefs().GetInt("vs2"), 1);
  Item* bought = shop->contentPanel->GetChild(1)->gameObject().GetComponent<Item>();
  EXPECT_TRUE(bought->buttonBought->gameObject().activeSelf()) << "the record outlived the reload";
  // Goes through the onClick wiring in the scene text, so this also proves that ResetShop can be
  // reached by name from content.
  ASSERT_TRUE(e.FindObject("Canvas/Reset")->GetComponent<Button>()->Press());
  e.Tick();
  e.Tick();
  EXPECT_EQ(e.prefs().GetInt("vs2"), 0);
  // A reset clears ownership but gives no coins back.
  EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 200 - price);
  EXPECT_EQ(e.log().ErrorCount(), 0u);
}

// What the player sees: every active object and every text, and the profile's balance.
std::string Screen(Engine& e) {
  // The result is compared as a whole, so a changed text, an object shown or hidden, or a new
  // balance makes it differ. A button's interactable flag is not in it, so a press that changed
  // only that would count as having no effect.
  std::string s;
  e.ForEachObject([&](SceneObject& o) {
    if (!o.activeInHierarchy()) return;
    s += o.Path();
    if (const Text* t = o.GetComponent<Text>()) s += "=" + t->text;
    s += "\n";
  });
  return s + "balance " + std::to_string(e.prefs().GetInt("ScorePartidaGanada"));
}

TEST(ShopContent, EveryControlOfTheShippedShopsEntriesDoesSomething) {
  TypeRegistry types;
  RegisterUiTypes(types);
  RegisterFrontendTypes(types);
  const char* dir = std::getenv("PR_CONTENT_DIR");
  ContentLibrary library(dir && *dir ? dir : "content", types);
  ASSERT_EQ(library.CheckScene("Shop"), std::vector<std::string>{});
  Engine e(test::TestConfig());
  library.Attach(e);
  // One balance has to pay for the purchases of the whole loop, since loading the scene again does
  // not refill it.
  e.prefs().SetInt("ScorePartidaGanada", 5000);
  ASSERT_TRUE(e.LoadSceneNow("Shop"));
  e.Tick();
  ShopController* shop = e.FindObjectOfType<ShopController>();
  ASSERT_NE(shop, nullptr);
  const std::size_t entries = shop->contentPanel->childCount();
  ASSERT_GT(entries, 0u);
  int controls = 0;
  // Looks the shop up on each call, because every load replaces the controller and its column.
  auto entryAt = [&](std::size_t i) -> SceneObject& {
    return e.FindObjectOfType<ShopController>()->contentPanel->GetChild(i)->gameObject();
  };
  for (std::size_t i = 0; i < entries; ++i) {
    // The entry's controls, by the child that holds them ("" for the entry itself).
    std::vector<std::string> controlsOf;
    // A button counts when content wired its onClick or code added a listener; one with neither is
    // decoration and is left out.
    auto isControl = [](SceneObject& o) {
      const Button* b = o.GetComponent<Button>();
      return b && (!b->onClick.empty() || b->listenerCount() > 0);
    };
    SceneObject& entry = entryAt(i);
    if (isControl(entry)) controlsOf.push_back("");
    // Names are collected rather than pointers, since the loads in the loop below destroy these
    // objects. Only direct children of the entry are searched.
    for (const auto& c : entry.children())
      if (isControl(*c)) controlsOf.push_back(c->name());
    for (const std::string& child : controlsOf) {
      SCOPED_TRACE("entry " + std::to_string(i) + " " + child);
      // Each press from a freshly loaded shop: a control that does nothing leaves the
      // screen as it was.
      ASSERT_TRUE(e.LoadSceneNow("Shop"));
      e.Tick();
      const std::string before = Screen(e);
      SceneObject& at = child.empty() ? entryAt(i) : *entryAt(i).FindChild(child);
      ASSERT_TRUE(at.GetComponent<Button>()->Press());
      // Two ticks let a press that reloads the shop get as far as the new shop's first frame
      // before the screens are compared.
      e.Tick();
      e.Tick();
      EXPECT_NE(Screen(e), before) << "pressing it changed nothing";
      ++controls;
    }
  }
  // With 3 entries, for example, at least 6 controls must have been pressed. Without this check a
  // shop whose buttons lost their wiring would pass with nothing tested.
  EXPECT_GE(controls, int(2 * entries)) << "each entry previews and buys";
  // After a reset: preview, then buy, the first entry.
  ASSERT_TRUE(e.LoadSceneNow("Shop"));
  e.Tick();
  // The loop above has bought items, and a bought entry's preview button does not respond, so
  // ownership is cleared first.
  ASSERT_TRUE(e.FindObject("Canvas/Reset")->GetComponent<Button>()->Press());
  e.Tick();
  e.Tick();
  shop = e.FindObjectOfType<ShopController>();
  Item* first = shop->contentPanel->GetChild(0)->gameObject().GetComponent<Item>();
  const int index = first->shopItem->index;
  ASSERT_TRUE(first->buttonToggle->Press());
  // The preview acts within the press itself, so no tick is needed before looking at the model.
  EXPECT_TRUE(shop->characters->ChildAt(std::size_t(index))->activeSelf());
  const int balance = e.prefs().GetInt("ScorePartidaGanada");
  const int price = first->shopItem->itemPrice;  // the purchase reloads the shop, and `first` with it
  ASSERT_TRUE(first->buttonBuy->Press());
  e.Tick();
  EXPECT_EQ(e.prefs().GetInt("vs" + std::to_string(index)), 1);
  EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), balance - price);
  EXPECT_EQ(e.log().ErrorCount(), 0u);
}

// Each case holds a single mistake and must give exactly one fault: an index beyond the three
// models, an item without a file, a path in place of a name, and a string where a list belongs.
TEST(ShopContent, ValidationNamesTheFaultyItem) {
  const struct {
    std::string items, fault;
  } cases[] = {
      {R"(["Ninja", "Astronaut"])",
       "object 'shop': ShopController.shopItems: entry 1 ('Astronaut'): index 4 is not a character (3 children in "
       "'characters')"},
      {R"(["Ninja", "Nobody"])", "object 'shop': ShopController.shopItems: entry 1: "},
      {R"(["../scenes/Shop"])", "is not an item name"},
      {R"("Ninja")", "object 'shop': ShopController.shopItems: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    ContentFixture f;
    f.library->AddSceneText("Shop", ShopScene(c.items));
    const std::vector<std::string> faults = f.library->CheckScene("Shop");
    ASSERT_EQ(faults.size(), 1u);
    // Matched as a substring, since some cases give only the stable beginning or middle of the
    // message.
    EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
  }
}

}  // namespace
}  // namespace pr
