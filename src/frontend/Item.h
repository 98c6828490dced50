#pragma once
// One entry of the shop's column: the item's name, price and icon, a preview button, a
// buy button and the bought marker.
#include <string_view>

#include "frontend/ShopItem.h"
#include "platform/core/Component.h"
#include "platform/ui/Widgets.h"

namespace pr {

class ShopController;

class Item : public Component {
 public:
  static constexpr std::string_view kTypeName = "Item";
  static void Reflect(TypeBuilder<Item>& t) {
    t.Field("buttonToggle", &Item::buttonToggle)
        .Field("buttonBuy", &Item::buttonBuy)
        .Field("buttonBought", &Item::buttonBought)
        .Field("itemName", &Item::itemName)
        .Field("itemPrice", &Item::itemPrice)
        .Field("itemIcon", &Item::itemIcon)
        .Method("HandleClick", &Item::HandleClick);
  }
  static void Validate(const Item& c, Validation& v);

  Ref<Button> buttonToggle;  // preview
  Ref<Button> buttonBuy;
  Ref<Button> buttonBought;  // the bought marker
  Ref<Text> itemName;
  Ref<Text> itemPrice;
  Ref<Image> itemIcon;
  ShopItem* shopItem = nullptr;
  Ref<ShopController> shopController;

  // Binds the entry to an item and a shop. A reused entry drops the click actions of its
  // earlier uses, so a click previews or buys once.
  void Setup(ShopItem& currentShopItem, ShopController& currentShopController);
  // Hands the item over to the shop's other shop.
  void HandleClick();

 private:
  void OnToggle();
  void OnBuy();
};

}  // namespace pr
