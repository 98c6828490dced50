/*
 * Runs the shop screen on top of the stored preferences. Awake resolves the item references, Start
 * shows the selected character's model, and RefreshDisplay reads the balance and rebuilds the
 * column of entries from the pool. Entries call back into ToggleItem and BuyItem, which share
 * index, the character being previewed, and coins, the cached balance. A purchase or a reset
 * writes the preferences before it reloads the scene, because the new scene's Start reads its
 * state from them.
 */
#include "frontend/ShopController.h"

#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

#include "frontend/Item.h"
#include "frontend/ShopItemCatalog.h"
#include "frontend/ShopPool.h"
#include "match/DatosLocales.h"
#include "match/ProfileKeys.h"
#include "platform/store/Prefs.h"

namespace pr {

void ShopController::Validate(const ShopController& c, Validation& v) {
  if (!c.coinDisplay) v.Fail("coinDisplay", "is not set");
  if (!c.objectPool) v.Fail("objectPool", "is not set");
  if (!c.contentPanel) v.Fail("contentPanel", "is not set");
  if (!c.buyButton) v.Fail("buyButton", "is not set");
  if (!c.strangerPanel) v.Fail("strangerPanel", "is not set");
  if (!c.characters) v.Fail("characters", "is not set");
  const std::size_t n = c.characters ? c.characters->children().size() : 0;
  ShopItemCatalog& catalog = c.engine().Service<ShopItemCatalog>();
  for (std::size_t i = 0; i < c.shopItems.size(); ++i) {
    // Resolves a copy, so validating leaves the component's own references as they were.
    ShopItemRef ref = c.shopItems[i];
    std::string error;
    if (!ref.Resolve(catalog, error)) {
      // A fault inside the item file is that file's; a name without a file is this one's.
      const std::string file = catalog.directory() + "/" + ref.name() + ".json";
      // Taking an error_code makes a failed file lookup return false instead of throwing.
      std::error_code ec;
      // The item file is blamed only if it exists and the error starts with its path. For an error
      // "a/b.json: index: is missing" the path is cut off with the colon and space after it (+ 2),
      // leaving "index: is missing".
      if (std::filesystem::is_regular_file(file, ec) && error.rfind(file + ": ", 0) == 0)
        v.FailIn(file, "shopItems", error.substr(file.size() + 2));
      else
        v.Fail("shopItems", "entry " + std::to_string(i) + ": " + error);
      continue;
    }
    // Skipped when 'characters' is unset, since n is then 0 and every index would be reported on
    // top of the missing field. The negative test comes first because the cast to size_t would
    // turn -1 into a huge number.
    if (c.characters && (ref->index < 0 || static_cast<std::size_t>(ref->index) >= n))
      v.Fail("shopItems", "entry " + std::to_string(i) + " ('" + ref.name() + "'): index " +
                              std::to_string(ref->index) + " is not a character (" + std::to_string(n) +
                              " children in 'characters')");
  }
}

void ShopController::Awake() {
  // Items named in content become the run's records; one that cannot be read is left out.
  ShopItemCatalog& catalog = engine().Service<ShopItemCatalog>();
  // Collecting into a second list keeps the display order and drops unreadable entries, so
  // AddButtons lists the remaining items without gaps.
  std::vector<ShopItemRef> resolved;
  for (ShopItemRef& ref : shopItems) {
    std::string error;
    if (ref.Resolve(catalog, error))
      resolved.push_back(ref);
    else
      LogError("ShopController '", gameObject().name(), "': shopItems: ", error);
  }
  shopItems = std::move(resolved);
}

void ShopController::Start() {
  index = engine().prefs().GetInt(kKeyCharacterSelected);
  characterList.clear();
  if (characters)
    for (const auto& child : characters->children()) characterList.emplace_back(*child);
  else
    LogError("ShopController '", gameObject().name(), "': 'characters' is not set");
  for (const auto& c : characterList) c->SetActive(false);
  // With no characters the check is skipped, which also keeps size() - 1 from wrapping around in
  // the message.
  if (!characterList.empty() && !IsCharacter(index)) {
    engine().log().Warning(LogText("ShopController: stored CharacterSelected ", index, " is not a character (0 to ",
                                   characterList.size() - 1, "); showing character 0"));
    index = 0;
  }
  SetModelActive(index, true);
  RefreshDisplay();
}

// Ignores an index outside the list and an unset model, so Start can call it even when there are
// no characters.
void ShopController::SetModelActive(std::int32_t i, bool active) {
  if (IsCharacter(i) && characterList[i]) characterList[i]->SetActive(active);
}

// The balance must be read before AddButtons, which compares coins with each price, and the old
// entries must go back to the pool before new ones are added, or the column would list items
// twice.
void ShopController::RefreshDisplay() {
  const std::string shown = std::to_string(engine().prefs().GetInt(kKeyScorePartidaGanada));
  if (coinDisplay) coinDisplay->text = shown;
  // Parses the same text that the label shows, so the cached balance and the display agree.
  std::from_chars(shown.data(), shown.data() + shown.size(), coins);
  RemoveButtons();
  AddButtons();
}

void ShopController::RemoveButtons() {
  if (!contentPanel) return;
  if (!objectPool) {
    LogError("ShopController '", gameObject().name(), "': 'objectPool' is not set");
    return;
  }
  // Takes child 0 each time, because an entry that leaves the panel moves the next one up to the
  // front.
  while (Transform* first = contentPanel->GetChild(0)) {
    objectPool->ReturnObject(first->gameObject());
    if (contentPanel->GetChild(0) == first) break;  // it did not leave: stop rather than spin
  }
}

void ShopController::AddButtons() {
  if (!objectPool || !contentPanel) {
    LogError("ShopController '", gameObject().name(), "': needs 'objectPool' and 'contentPanel' to list items");
    return;
  }
  for (const ShopItemRef& ref : shopItems) {
    if (!ref) continue;
    ShopItem& shopItem = *ref;
    SceneObject* entry = objectPool->GetObject();
    // Getting no object from the pool ends the listing, while an entry without a usable Item only
    // skips its own item.
    if (!entry) return;
    entry->transform().SetParent(contentPanel.Get());
    Item* item = entry->GetComponent<Item>();
    if (!item || !item->buttonBuy) {
      LogError("ShopController '", gameObject().name(), "': entry '", entry->name(), "' has no Item with a buy button");
      continue;
    }
    item->Setup(shopItem, *this);
    Log("Iteractable, ", shopItem.itemName, ", ", item->buttonBuy->interactable);
    Log("Item Price: ", shopItem.itemPrice, ", coins: ", coins);
    // A balance equal to the price is enough: 100 coins enable a button priced 100, and 99 do not.
    item->buttonBuy->interactable = coins >= shopItem.itemPrice;
    Log("Iteractable, ", shopItem.itemName, ", ", item->buttonBuy->interactable);
    // Set both ways: a reused entry may carry the marker of the item it showed before.
    if (item->buttonBought) item->buttonBought->gameObject().SetActive(shopItem.purchased);
    if (item->buttonToggle) item->buttonToggle->interactable = !shopItem.purchased;
  }
}

// Previews an item's character without buying it. An index that is not a character is refused
// before anything changes, so the current model, the buy button and index stay as they are.
void ShopController::ToggleItem(ShopItem& shopItem) {
  if (!IsCharacter(shopItem.index)) {
    LogError("ShopController: item '", shopItem.itemName, "' names character ", shopItem.index, ", which is not one of the ",
             characterList.size(), " characters");
    return;
  }
  // The old model goes off before the new one comes on, so previewing the character already shown
  // leaves it visible. In the reverse order it would end up hidden.
  SetModelActive(index, false);
  SetModelActive(shopItem.index, true);
  DisableButton(coins < shopItem.itemPrice);
  index = shopItem.index;
}

// The buy button and strangerPanel are set to opposite states: true blocks the button and shows
// the panel, as when the balance is too small for the previewed item.
void ShopController::DisableButton(bool b) {
  if (buyButton) buyButton->interactable = !b;
  if (strangerPanel) strangerPanel->SetActive(b);
}

// Previews the character first, then stores the ownership, the lower balance and the new
// selection. The scene load comes last, so the reloaded shop and carousel find the finished
// purchase in the preferences.
void ShopController::BuyItem(ShopItem& shopItem) {
  // The buy button is only interactable when the balance covers the price; a call that
  // gets here anyway must not leave a negative balance behind.
  if (coins < shopItem.itemPrice) {
    engine().log().Warning(LogText("ShopController: cannot buy '", shopItem.itemName, "' for ", shopItem.itemPrice,
                                   " with a balance of ", coins));
    return;
  }
  ToggleItem(shopItem);
  if (index != shopItem.index) return;  // not a character of this shop: logged, nothing bought
  // This figure is provisional: with 500 cached, 620 stored and a price of 200 it becomes 300, and
  // the stored decrement below then replaces it with 420.
  coins -= shopItem.itemPrice;
  Log(" Item : ", shopItem.itemName, "  Price = ", shopItem.itemPrice);
  if (characterList[index]) characterList[index]->SetTag("Untagged");
  Prefs& prefs = engine().prefs();
  // CharacterSelection reads this same key at its Start and unlocks the character when the value
  // is 1.
  prefs.SetInt(OwnedCharacterKey(index), 1);
  shopItem.purchased = true;
  // The price comes off the stored balance as one decrement (another process may have
  // awarded since the shop came up); the cache follows.
  coins = DatosLocales::AddScorePartidaGanada(engine(), -shopItem.itemPrice);
  prefs.SetInt(kKeyCharacterSelected, index);
  engine().LoadScene("Shop");
}

// Clears the ownership of every child of 'characters', including those with no item on sale, and
// the purchased flag of the listed items. The balance and the stored selection are left alone.
void ShopController::ResetShop() {
  Prefs& prefs = engine().prefs();
  const std::size_t n = characters ? characters->children().size() : 0;
  characterList.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    prefs.SetInt(OwnedCharacterKey(static_cast<int>(i)), 0);
    characterList[i] = characters->ChildAt(i);
  }
  for (const ShopItemRef& ref : shopItems)
    if (ref) ref->purchased = false;
  engine().LoadScene("Shop");
}

// Moves an item to the other shop's list if that shop's cached balance covers the price. Both
// columns are rebuilt afterwards, because entries still on screen would otherwise show the old
// lists.
void ShopController::TryTransferItemToOtherShop(ShopItem& itemToMove) {
  if (!otherShop) {
    LogError("ShopController '", gameObject().name(), "': 'otherShop' is not set");
    return;
  }
  // Handing an item to this same shop would append it and then remove every copy.
  if (otherShop.Get() == this) return;
  if (otherShop->coins < itemToMove.itemPrice) return;
  AddItem(itemToMove, otherShop->shopItems);
  RemoveItem(itemToMove, shopItems);
  RefreshDisplay();
  otherShop->RefreshDisplay();
}

void ShopController::AddItem(ShopItem& itemToAdd, std::vector<ShopItemRef>& shopList) {
  shopList.emplace_back(itemToAdd);
}

// Compares addresses, so another record with the same name or price stays. Walking backwards means
// an erase shifts only elements already visited; with 3 entries i runs 2, 1, 0, and an empty list
// never enters the loop.
void ShopController::RemoveItem(ShopItem& itemToRemove, std::vector<ShopItemRef>& shopList) {
  for (std::size_t i = shopList.size(); i-- > 0;)
    if (shopList[i].get() == &itemToRemove) shopList.erase(shopList.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace pr
