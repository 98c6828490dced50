/*
 * Connects the widgets of one shop entry to an item and its ShopController. Setup fills in the
 * name, price and icon and installs the click actions, which lead to the shop's preview and
 * purchase, while HandleClick asks for a transfer. Before Setup has run there is no shop to call,
 * so the two button handlers do nothing.
 */
#include "frontend/Item.h"

#include <string>

#include "frontend/ShopController.h"

namespace pr {

void Item::Validate(const Item& c, Validation& v) {
  // Pairs each field name with whether it is set, so one pass reports all missing widgets.
  const struct {
    const char* field;
    bool set;
  } refs[] = {{"buttonToggle", bool(c.buttonToggle)}, {"buttonBuy", bool(c.buttonBuy)},
              {"buttonBought", bool(c.buttonBought)}, {"itemName", bool(c.itemName)},
              {"itemPrice", bool(c.itemPrice)},       {"itemIcon", bool(c.itemIcon)}};
  for (const auto& r : refs)
    if (!r.set) v.Fail(r.field, "is not set");
}

void Item::Setup(ShopItem& currentShopItem, ShopController& currentShopController) {
  // A plain pointer is kept, so the item must outlive this binding or be replaced by another
  // Setup.
  shopItem = &currentShopItem;
  shopController = &currentShopController;
  if (itemName) itemName->text = currentShopItem.itemName;
  if (itemPrice) itemPrice->text = std::to_string(currentShopItem.itemPrice);
  if (itemIcon) {
    itemIcon->sprite = currentShopItem.itemIcon;
    itemIcon->preserveAspect = true;
  }
  // The actions read the entry's item and shop when clicked; the entry may be gone by then.
  Ref<Item> self(this);
  if (buttonToggle) {
    buttonToggle->RemoveAllListeners();
    buttonToggle->AddListener([self] {
      if (self) self->OnToggle();
    });
  }
  if (buttonBuy) {
    buttonBuy->RemoveAllListeners();
    buttonBuy->AddListener([self] {
      if (self) self->OnBuy();
    });
  }
}

void Item::OnToggle() {
  if (shopController && shopItem) shopController->ToggleItem(*shopItem);
}

void Item::OnBuy() {
  if (shopController && shopItem) shopController->BuyItem(*shopItem);
}

void Item::HandleClick() {
  if (!shopController || !shopItem) {
    LogError("Item '", gameObject().name(), "': not set up with a shop and an item");
    return;
  }
  shopController->TryTransferItemToOtherShop(*shopItem);
}

}  // namespace pr
