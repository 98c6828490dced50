/*
 * Builds the shop scene and its entry template in code, without content files. RegisterShop adds
 * the item records to the catalog at once, but the scene is made by a callback that runs on each
 * load, so the records outlive the objects that show them. The remaining helpers find shops,
 * entries and pooled objects in whatever scene is loaded at the time of the call.
 */
#include "ShopFixture.h"

#include <gtest/gtest.h>

#include "frontend/PooledObject.h"

namespace pr::test {

namespace {

// The root gets an Item but no Button, so tests that hand an item over call HandleClick
// themselves.
SceneObject& MakeEntry(Engine& e, Transform* parent) {
  SceneObject& entry = e.CreateObject("Entry", parent);
  Item& item = entry.AddComponent<Item>();
  Transform* t = &entry.transform();
  item.buttonToggle = &e.CreateObject("Preview", t).AddComponent<Button>();
  item.buttonBuy = &e.CreateObject("Buy", t).AddComponent<Button>();
  SceneObject& bought = e.CreateObject("Bought", t);
  item.buttonBought = &bought.AddComponent<Button>();
  bought.SetActive(false);
  item.itemName = &e.CreateObject("Name", t).AddComponent<Text>();
  item.itemPrice = &e.CreateObject("Price", t).AddComponent<Text>();
  item.itemIcon = &e.CreateObject("Icon", t).AddComponent<Image>();
  return entry;
}

// Canvas and pool carry the shop's name as a prefix, so two shops can share a scene without
// sharing entries. `otherShop` is left for the caller to set, since the partner may not exist yet.
ShopController& MakeShop(Engine& en, const std::string& name, SceneObject& models, const std::vector<ShopItemRef>& items) {
  SceneObject& canvas = en.CreateObject(name + "Canvas");
  Transform* c = &canvas.transform();
  SceneObject& pool = en.CreateObject(name + "Pool");
  pool.AddComponent<ShopPool>().prefab = "ShopEntry";
  SceneObject& stranger = en.CreateObject("Stranger", c);
  stranger.SetActive(false);
  ShopController& shop = en.CreateObject(name).AddComponent<ShopController>();
  shop.shopItems = items;
  shop.coinDisplay = &en.CreateObject("Coins", c).AddComponent<Text>();
  shop.objectPool = pool.GetComponent<ShopPool>();
  shop.contentPanel = &en.CreateObject("Column", c).transform();
  shop.buyButton = &en.CreateObject("BuyButton", c).AddComponent<Button>();
  shop.strangerPanel = &stranger;
  shop.characters = &models;
  return shop;
}

}  // namespace

void RegisterShop(Engine& e, const std::vector<ShopItemDef>& items, bool withOtherShop) {
  e.RegisterTemplate("ShopEntry", [](Engine& en, Transform* parent) -> SceneObject& { return MakeEntry(en, parent); });
  std::vector<ShopItemRef> refs;
  ShopItemCatalog& catalog = e.Service<ShopItemCatalog>();
  // Done outside the scene callback, so a purchased flag set during play is still there after a
  // reload.
  for (const auto& s : items) refs.emplace_back(catalog.Add(s.name, ShopItem{s.name, "icon-" + s.name, s.price, s.index, s.purchased}));
  // Captured by value, because the callback is run long after this function has returned.
  e.RegisterScene("Shop", [refs, withOtherShop](Engine& en) {
    SceneObject& models = en.CreateObject("Models");
    for (int i = 0; i < 5; ++i)
      MakeObject(en, "Model" + std::to_string(i), Vec3(0), &models.transform(), i == 0 ? "Untagged" : "Locked");
    ShopController& shop = MakeShop(en, "Shop", models, refs);
    // Both shops use the same models, and the second starts with an empty list. They are linked
    // only after both have been made.
    if (withOtherShop) {
      ShopController& other = MakeShop(en, "Other", models, {});
      shop.otherShop = &other;
      other.otherShop = &shop;
    }
  });
}

// The name must belong to an object of the loaded scene that carries a ShopController. The
// reference is good until the next reload.
ShopController& ShopNamed(Engine& e, const std::string& name) {
  SceneObject* o = e.FindObject(name);
  EXPECT_NE(o, nullptr) << name;
  return *o->GetComponent<ShopController>();
}

std::vector<Item*> Entries(ShopController& shop) {
  std::vector<Item*> out;
  // One element per direct child. A child without an Item gives a null pointer, so the size equals
  // the column's child count.
  for (const auto& child : shop.contentPanel->gameObject().children()) out.push_back(child->GetComponent<Item>());
  return out;
}

std::vector<SceneObject*> PooledObjects(Engine& e) {
  std::vector<SceneObject*> out;
  e.ForEachObject([&](SceneObject& o) {
    if (o.GetComponent<PooledObject>()) out.push_back(&o);
  });
  return out;
}

}  // namespace pr::test
