#pragma once
// A shop scene built in code: entries from the "ShopEntry" template, five character models
// (0 free, the others locked) and items for characters 1 to 4 from the run's catalog.
#include <string>
#include <vector>

#include "frontend/Item.h"
#include "frontend/ShopController.h"
#include "frontend/ShopItemCatalog.h"
#include "frontend/ShopPool.h"
#include "support/TestSupport.h"

namespace pr::test {

struct ShopItemDef {
  std::string name;
  int price;
  int index;
  bool purchased = false;
};

// One entry template, and the scene "Shop" listing `items` (a second shop "Other" with its
// own pool and column when `withOtherShop`).
void RegisterShop(Engine& e, const std::vector<ShopItemDef>& items, bool withOtherShop = false);

// The shop named "Shop" (or "Other") of the loaded scene.
ShopController& ShopNamed(Engine& e, const std::string& name = "Shop");
// The entries of a shop's column, in order.
std::vector<Item*> Entries(ShopController& shop);
// Objects carrying PooledObject anywhere in the engine, active or not.
std::vector<SceneObject*> PooledObjects(Engine& e);

}  // namespace pr::test
