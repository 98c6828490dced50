/*
 * Follows item files from disk into the catalog's records and on into a working shop. The catalog
 * keeps one record per item for as long as its Engine lives, while purchases in the prefs are
 * saved to the profile and outlast it. The tests tell the two apart by overwriting a file under a
 * running catalog and by starting a second engine on the same profile. Faults are checked as
 * messages, which must name the item or its file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ShopFixture.h"
#include "frontend/CharacterSelection.h"
#include "frontend/ShopItemCatalog.h"
#include "platform/store/Prefs.h"

namespace pr {
namespace {

namespace fs = std::filesystem;

// A directory of its own per test, removed afterwards.
class TempDir {
 public:
  // Needs a running test, since it takes its name from current_test_info. The process id keeps
  // parallel runs of the same test apart.
  TempDir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("pr-frontend-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    // Removes what an interrupted run may have left under the same name, so that stray items
    // cannot add faults.
    fs::remove_all(path_);
    fs::create_directories(path_ / "items");
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string items() const { return (path_ / "items").string(); }
  std::string root() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void Write(const std::string& itemName, const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // catalog is asked for it.
    std::ofstream(path_ / "items" / (itemName + ".json")) << text;
  }

 private:
  fs::path path_;
};

TEST(ShopItemCatalog, ReadsAnItemFileOncePerRun) {
  TempDir dir;
  dir.Write("Robot", R"({"itemName": "Robot", "itemIcon": "robot", "itemPrice": 100, "index": 2, "purchased": false})");
  EngineConfig cfg = test::TestConfig();
  cfg.contentDir = dir.root();  // items/ beside the device's content
  Engine e(cfg);
  ShopItemCatalog& catalog = e.Service<ShopItemCatalog>();
  EXPECT_EQ(catalog.directory(), dir.items());
  std::string error;
  ShopItem* robot = catalog.Get("Robot", error);
  ASSERT_NE(robot, nullptr) << error;
  EXPECT_EQ(robot->itemName, "Robot");
  EXPECT_EQ(robot->itemIcon, "robot");
  EXPECT_EQ(robot->itemPrice, 100);
  EXPECT_EQ(robot->index, 2);
  EXPECT_FALSE(robot->purchased);
  robot->purchased = true;
  // Were the file read again, this text would not parse and Get would fail. The same pointer, with
  // the flag set just above, shows that the record is cached.
  dir.Write("Robot", "broken");
  EXPECT_EQ(catalog.Get("Robot", error), robot) << "the run keeps its record";
  EXPECT_TRUE(robot->purchased);

  // Leaves out price, icon and flag. The price then defaults to 1 and not to 0, so a forgotten
  // price does not make an item free.
  dir.Write("Plain", R"({"itemName": "Plain", "index": 0})");
  ShopItem* plain = catalog.Get("Plain", error);
  ASSERT_NE(plain, nullptr) << error;
  EXPECT_EQ(plain->itemPrice, 1);
  EXPECT_FALSE(plain->purchased);
}

TEST(ShopItemCatalog, BrokenOrUnsafeItemsAreClearFaults) {
  TempDir dir;
  // Each text breaks a single rule, so the message can be tied to it. The last one stops in the
  // middle of the JSON, where only the file name is certain to appear.
  const struct {
    std::string name, text, fault;
  } cases[] = {
      {"Price", R"({"itemName": "P", "itemPrice": "ten", "index": 1})", "item 'Price': itemPrice: expected an integer"},
      {"Frac", R"({"itemName": "F", "itemPrice": 1.5, "index": 1})", "item 'Frac': itemPrice: expected an integer"},
      {"Huge", R"({"itemName": "H", "itemPrice": 1e12, "index": 1})", "item 'Huge': itemPrice: 1e+12 is out of the integer range"},
      {"Minus", R"({"itemName": "M", "itemPrice": -5, "index": 1})", "item 'Minus': itemPrice: must not be negative"},
      {"NoIndex", R"({"itemName": "N"})", "item 'NoIndex': index: is missing"},
      {"BadIndex", R"({"itemName": "B", "index": -1})", "item 'BadIndex': index: must be a character index"},
      {"NoName", R"({"index": 1})", "item 'NoName': itemName: is missing"},
      {"Flag", R"({"itemName": "F", "index": 1, "purchased": "yes"})", "item 'Flag': purchased: expected a boolean"},
      {"Typo", R"({"itemName": "T", "index": 1, "itemPrize": 3})", "item 'Typo': itemPrize: unknown field"},
      {"List", R"([1, 2])", "item 'List': expected an object"},
      {"Json", R"({"itemName": )", "Json.json"},
  };
  for (const auto& c : cases) dir.Write(c.name, c.text);
  Engine e(test::TestConfig());
  ShopItemCatalog& catalog = e.Service<ShopItemCatalog>();
  catalog.SetDirectory(dir.items());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(catalog.Get(c.name, error), nullptr);
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    EXPECT_NE(error.find(c.name + ".json"), std::string::npos) << "names the file: " << error;
  }
  const std::vector<std::string> faults = CheckShopItems(dir.items());
  // The directory check reports one fault per file and goes on after a broken one, giving 11 for
  // the 11 files.
  EXPECT_EQ(faults.size(), std::size(cases));
  EXPECT_EQ(CheckShopItems(dir.file("none")), std::vector<std::string>{}) << "no items directory, no shop";

  // Names never leave the items directory.
  std::ofstream(dir.file("Outside.json")) << R"({"itemName": "O", "index": 0})";
  // Outside.json exists and is well formed, so "../Outside" can only be refused for its name.
  // Separators, a leading dot and a written-out extension are refused in the same way.
  for (const std::string name : {"../Outside", "a/b", "", ".hidden", "x\\y", "x.json"}) {
    std::string error;
    EXPECT_EQ(catalog.Get(name, error), nullptr) << name;
    EXPECT_NE(error.find("is not an item name"), std::string::npos) << error;
  }
  std::string error;
  // A proper name without a file fails differently: the message names the file that was looked
  // for.
  EXPECT_EQ(catalog.Get("Missing", error), nullptr);
  EXPECT_NE(error.find("Missing.json"), std::string::npos) << error;
}

TEST(ShopItemCatalog, BoughtFlagsLastTheRunWhileOwnershipLastsInTheProfile) {
  // Declared before the engines, so the directory is removed only after they are gone.
  TempDir dir;
  dir.Write("Ninja", R"({"itemName": "Ninja", "itemPrice": 50, "index": 1})");
  EngineConfig cfg = test::TestConfig();
  cfg.profilePath = dir.file("profile.db");
  {
    Engine e(cfg);
    e.prefs().SetInt("ScorePartidaGanada", 80);
    e.Service<ShopItemCatalog>().SetDirectory(dir.items());
    test::RegisterShop(e, {});
    // The scene names its item by file, as content does.
    ASSERT_TRUE(e.LoadSceneNow("Shop"));
    ShopController& shop = test::ShopNamed(e);
    // The scene was registered without items, so the list is set here and Awake is run by hand to
    // take it up before the first frame.
    shop.shopItems = {ShopItemRef::Named("Ninja")};
    shop.Awake();
    e.Tick();
    ASSERT_EQ(test::Entries(shop).size(), 1u);
    ASSERT_TRUE(test::Entries(shop)[0]->buttonBuy->Press());
    std::string error;
    // The flag is set on the catalog's own record by the press, without waiting for the reload.
    EXPECT_TRUE(e.Service<ShopItemCatalog>().Get("Ninja", error)->purchased);
  }
  // The first engine's scope has ended, so the profile is no longer in use when this one opens it.
  Engine restarted(cfg);
  restarted.Service<ShopItemCatalog>().SetDirectory(dir.items());
  std::string error;
  // The new catalog reads the file afresh, and the file has no purchased field. Ownership comes
  // from vs1 in the profile, along with the balance of 80 - 50 = 30.
  EXPECT_FALSE(restarted.Service<ShopItemCatalog>().Get("Ninja", error)->purchased) << "back to the asset's value";
  EXPECT_EQ(restarted.prefs().GetInt("vs1"), 1);
  EXPECT_EQ(restarted.prefs().GetInt("ScorePartidaGanada"), 30);
  // The carousel still counts character 1 as owned.
  SceneObject& chars = restarted.CreateObject("Characters");
  for (int i = 0; i < 3; ++i) test::MakeObject(restarted, "C" + std::to_string(i), Vec3(0), &chars.transform(), i ? "Locked" : "Untagged");
  auto& carousel = restarted.CreateObject("Carousel").AddComponent<CharacterSelection>();
  carousel.characters = &chars;
  restarted.Tick();
  EXPECT_EQ(carousel.index, 1) << "the purchase made it the stored choice";
  // Character 1 is tagged "Locked" here, so only vs1 makes it available. With 0 and 1 owned and 2
  // locked, two steps to the right come round to 1 again.
  carousel.ToggleRight();
  carousel.ToggleRight();
  EXPECT_EQ(carousel.index, 1);
}

TEST(ShopItemCatalog, ShippedItemsAreSound) {
  const char* content = std::getenv("PR_CONTENT_DIR");
  const std::string dir = std::string(content && *content ? content : "content") + "/items";
  // Needed because CheckShopItems finds no faults in a directory that does not exist; a wrong path
  // would otherwise pass. The check for an empty directory below serves the same purpose.
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  EXPECT_EQ(CheckShopItems(dir), std::vector<std::string>{});
  EXPECT_FALSE(fs::is_empty(dir));
}

TEST(ShopController, ValidationReportsItemsThatAreNotCharacters) {
  Engine e(test::TestConfig());
  // With five models the valid indexes are 0 to 4, so Last at 4 is just inside and Ghost at 5 just
  // outside.
  test::RegisterShop(e, {{"Ninja", 50, 1}, {"Ghost", 10, 5}, {"Last", 10, 4}});
  ASSERT_TRUE(e.LoadSceneNow("Shop"));
  ShopController& shop = test::ShopNamed(e);
  shop.shopItems.push_back(ShopItemRef::Named("NoSuchItem"));
  Validation v;
  TypeOf<ShopController>().validate(shop, v);
  // One fault for Ghost and one for the named item without a file, in list order.
  ASSERT_EQ(v.faults().size(), 2u);
  EXPECT_EQ(v.faults()[0].field, "shopItems");
  EXPECT_NE(v.faults()[0].reason.find("index 5 is not a character (5 children in 'characters')"), std::string::npos)
      << v.faults()[0].reason;
  EXPECT_NE(v.faults()[1].reason.find("NoSuchItem.json"), std::string::npos) << v.faults()[1].reason;

  // At play time the unreadable item is left out and the stray one neither shows nor sells.
  e.prefs().SetInt("ScorePartidaGanada", 100);
  shop.Awake();
  e.Tick();
  // The item that cannot be read gets no entry, while Ghost keeps its place at position 1.
  ASSERT_EQ(test::Entries(shop).size(), 3u);
  Item& ghost = *test::Entries(shop)[1];
  // The press is delivered because 100 coins cover the price of 10. It is the purchase that
  // refuses the index, before it touches balance, ownership or scene.
  ASSERT_TRUE(ghost.buttonBuy->Press());
  EXPECT_TRUE(ghost.buttonToggle->Press());
  EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 100);
  EXPECT_FALSE(e.prefs().HasKey("vs5"));
  EXPECT_EQ(e.pendingScene(), "");
  EXPECT_EQ(shop.index, 0);
  EXPECT_TRUE(e.log().HasSubstring("item 'Ghost' names character 5, which is not one of the 5 characters"));
}

}  // namespace
}  // namespace pr
