#pragma once
// One character on sale. Records are read from item files (items/<name>.json) once per
// run and shared by every shop scene of that run, so `purchased` set before a reload of
// the shop is still set after it; it is never written to the profile.
#include <cstdint>
#include <string>

#include "platform/core/FieldTraits.h"
#include "platform/core/Value.h"

namespace pr {

class ShopItemCatalog;

struct ShopItem {
  std::string itemName;
  std::string itemIcon;  // sprite name
  std::int32_t itemPrice = 1;
  std::int32_t index = 0;  // character index of the character sold
  bool purchased = false;
};

// An item file's object: {"itemName", "itemIcon", "itemPrice", "index", "purchased"}.
// `itemName` and `index` are required; errors name the field and the reason.
template <>
struct FieldTraits<ShopItem> {
  static std::string Name() { return "shop item"; }
  static bool Read(const Value& v, ShopItem& out, FieldContext& ctx, std::string& err);
};

// A shop's reference to an item record. In content it is the item's file name
// ("Robot" for items/Robot.json); the shop resolves it through the run's catalog.
class ShopItemRef {
 public:
  ShopItemRef() = default;
  ShopItemRef(ShopItem& item) : item_(&item) {}
  static ShopItemRef Named(std::string name) {
    ShopItemRef r;
    r.name_ = std::move(name);
    return r;
  }

  const std::string& name() const { return name_; }
  ShopItem* get() const { return item_; }
  ShopItem* operator->() const { return item_; }
  ShopItem& operator*() const { return *item_; }
  explicit operator bool() const { return item_ != nullptr; }
  // Finds the record by name (reads its file on first use); false with `error` set.
  bool Resolve(ShopItemCatalog& catalog, std::string& error);

  // The same record (unresolved references compare by name).
  bool operator==(const ShopItemRef& o) const { return item_ || o.item_ ? item_ == o.item_ : name_ == o.name_; }

 private:
  std::string name_;
  ShopItem* item_ = nullptr;
};

template <>
struct FieldTraits<ShopItemRef> {
  static std::string Name() { return "shop item name"; }
  static bool Read(const Value& v, ShopItemRef& out, FieldContext& ctx, std::string& err);
};

}  // namespace pr
