#pragma once
// The skin shop: a column of entries (one per item on sale) taken from a pool, a preview of
// the character models, purchases paid from the race-points balance "ScorePartidaGanada",
// and a reset of every ownership. A purchase or a reset reloads the scene "Shop".
#include <cstdint>
#include <string_view>
#include <vector>

#include "frontend/ShopItem.h"
#include "frontend/ShopPool.h"
#include "platform/core/Component.h"
#include "platform/ui/Widgets.h"

namespace pr {

class ShopController : public Component {
 public:
  static constexpr std::string_view kTypeName = "ShopController";
  static void Reflect(TypeBuilder<ShopController>& t) {
    t.Field("shopItems", &ShopController::shopItems)
        .Field("coinDisplay", &ShopController::coinDisplay)
        .Field("objectPool", &ShopController::objectPool)
        .Field("otherShop", &ShopController::otherShop)
        .Field("contentPanel", &ShopController::contentPanel)
        .Field("buyButton", &ShopController::buyButton)
        .Field("strangerPanel", &ShopController::strangerPanel)
        .Field("characters", &ShopController::characters)
        .Method("RefreshDisplay", &ShopController::RefreshDisplay)
        .Method("RemoveButtons", &ShopController::RemoveButtons)
        .Method("AddButtons", &ShopController::AddButtons)
        .Method("DisableButton", &ShopController::DisableButton)
        .Method("ResetShop", &ShopController::ResetShop);
  }
  static void Validate(const ShopController& c, Validation& v);

  std::vector<ShopItemRef> shopItems;  // in display order; named by item file in content
  Ref<Text> coinDisplay;
  std::int32_t coins = 0;  // the balance as last shown
  Ref<ShopPool> objectPool;
  Ref<ShopController> otherShop;
  Ref<Transform> contentPanel;
  Ref<Button> buyButton;
  Ref<SceneObject> strangerPanel;
  Ref<SceneObject> characters;  // preview models, in character-index order
  std::vector<Ref<SceneObject>> characterList;
  std::int32_t index = 0;

  void Awake() override;
  void Start() override;

  void RefreshDisplay();
  void RemoveButtons();
  void AddButtons();
  void ToggleItem(ShopItem& shopItem);
  void BuyItem(ShopItem& shopItem);
  void DisableButton(bool b);
  void ResetShop();
  void TryTransferItemToOtherShop(ShopItem& itemToMove);
  static void AddItem(ShopItem& itemToAdd, std::vector<ShopItemRef>& shopList);
  static void RemoveItem(ShopItem& itemToRemove, std::vector<ShopItemRef>& shopList);

 private:
  bool IsCharacter(std::int32_t i) const { return i >= 0 && i < static_cast<std::int32_t>(characterList.size()); }
  void SetModelActive(std::int32_t i, bool active);
};

}  // namespace pr
