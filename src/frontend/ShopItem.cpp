/*
 * Reads shop items from content values, either as a full record or as a name that stands for one.
 * A record is assembled in a local item and moved out once its members and ranges have passed, so
 * a failed read leaves the caller's item untouched. A name is checked for its form here, and the
 * record behind it is fetched later by Resolve.
 */
#include "frontend/ShopItem.h"

#include <cstdint>
#include <type_traits>

#include "frontend/ShopItemCatalog.h"

namespace pr {

namespace {

// An absent optional member counts as success and leaves the default in place. Errors are prefixed
// with the key, so the caller can pass them on unchanged.
template <typename T>
bool ReadMember(const Value& v, const char* key, bool required, T& out, FieldContext& ctx, std::string& err) {
  const Value* m = v.Find(key);
  if (!m) {
    if (required) err = std::string(key) + ": is missing";
    return !required;
  }
  // For example, 2147483648 is refused here. The negated test also refuses NaN, for which both
  // comparisons are false.
  if constexpr (std::is_same_v<T, std::int32_t>) {
    // Checked here: a number past the integer range does not convert.
    if (m->IsNumber() && !(m->AsNumber() >= INT32_MIN && m->AsNumber() <= INT32_MAX)) {
      err = std::string(key) + ": " + m->Dump() + " is out of the integer range";
      return false;
    }
  }
  if (!FieldTraits<T>::Read(*m, out, ctx, err)) {
    err = std::string(key) + ": " + err;
    return false;
  }
  return true;
}

}  // namespace

bool FieldTraits<ShopItem>::Read(const Value& v, ShopItem& out, FieldContext& ctx, std::string& err) {
  if (!v.IsObject()) return err = "expected an object, got " + std::string(v.KindName()), false;
  // Unknown keys are refused so that a misspelled optional member, such as "itemprice", fails
  // instead of silently leaving the default price.
  for (const auto& [key, value] : v.Members()) {
    if (key != "itemName" && key != "itemIcon" && key != "itemPrice" && key != "index" && key != "purchased")
      return err = key + ": unknown field", false;
  }
  ShopItem item;
  // The chain stops at the first failure, so err describes that member.
  if (!ReadMember(v, "itemName", true, item.itemName, ctx, err) ||
      !ReadMember(v, "itemIcon", false, item.itemIcon, ctx, err) ||
      !ReadMember(v, "itemPrice", false, item.itemPrice, ctx, err) ||
      !ReadMember(v, "index", true, item.index, ctx, err) ||
      !ReadMember(v, "purchased", false, item.purchased, ctx, err))
    return false;
  // A negative price would add coins on every purchase.
  if (item.itemPrice < 0) return err = "itemPrice: must not be negative, got " + std::to_string(item.itemPrice), false;
  if (item.index < 0) return err = "index: must be a character index (0 or more), got " + std::to_string(item.index), false;
  out = std::move(item);
  return true;
}

// Once resolved, a reference keeps its record and does not ask the catalog again. After a failure
// item_ stays null, so a later call tries again.
bool ShopItemRef::Resolve(ShopItemCatalog& catalog, std::string& error) {
  if (item_) return true;
  item_ = catalog.Get(name_, error);
  return item_ != nullptr;
}

bool FieldTraits<ShopItemRef>::Read(const Value& v, ShopItemRef& out, FieldContext&, std::string& err) {
  if (!v.IsString()) return err = "expected an item name, got " + std::string(v.KindName()), false;
  if (!ShopItemCatalog::IsItemName(v.AsString()))
    return err = "'" + v.AsString() + "' is not an item name (letters, digits, '_' and '-')", false;
  out = ShopItemRef::Named(v.AsString());
  return true;
}

}  // namespace pr
