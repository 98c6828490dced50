/*
 * Loads shop item records from JSON files and holds one record per name for as long as the catalog
 * lives. Get looks in the map first, then checks the name, reads the file through ReadFile and
 * stores the record only if that read succeeded. CheckShopItems puts a whole directory through the
 * same name check and the same ReadFile but keeps nothing, so it reports the files that Get would
 * refuse.
 */
#include "frontend/ShopItemCatalog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/content/Json.h"
#include "platform/core/Engine.h"

namespace pr {

namespace {

// Items hold no references, so nothing resolves.
class NoRefs : public FieldContext {
 public:
  SceneObject* ResolveObject(const Value&, std::string& error) override {
    error = "an item holds no references";
    return nullptr;
  }
  Component* ResolveComponent(const Value&, bool (*)(Component*), std::string_view, std::string& error) override {
    error = "an item holds no references";
    return nullptr;
  }
};

// A variable that is set but empty counts as unset; otherwise the path would become "/items" at
// the file system root.
std::string DefaultDirectory(const Engine& engine) {
  if (!engine.config().contentDir.empty()) return engine.config().contentDir + "/items";
  if (const char* env = std::getenv("PR_CONTENT_DIR"); env && *env) return std::string(env) + "/items";
  return "content/items";
}

}  // namespace

ShopItemCatalog::ShopItemCatalog(Engine& engine) : dir_(DefaultDirectory(engine)) {}

// Get builds a path from the name, so leaving out '/', '\' and '.' keeps the file directly inside
// the directory: "../Robot" is refused. The spelled-out ranges do not depend on the locale.
bool ShopItemCatalog::IsItemName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

bool ShopItemCatalog::ReadFile(const std::string& path, const std::string& name, ShopItem& out, std::string& error) {
  Value doc;
  std::string parseError;
  if (!ParseJsonFile(path, doc, parseError)) {
    error = parseError;
    return false;
  }
  NoRefs ctx;
  std::string why;
  if (!FieldTraits<ShopItem>::Read(doc, out, ctx, why)) {
    error = path + ": item '" + name + "': " + why;
    return false;
  }
  return true;
}

ShopItem* ShopItemCatalog::Get(const std::string& name, std::string& error) {
  // The lookup comes before the name check, so a record stored by Add is found even under a name
  // that no file could have.
  if (auto it = items_.find(name); it != items_.end()) return it->second.get();
  if (!IsItemName(name)) {
    error = "'" + name + "' is not an item name (letters, digits, '_' and '-')";
    return nullptr;
  }
  auto item = std::make_unique<ShopItem>();
  if (!ReadFile(dir_ + "/" + name + ".json", name, *item, error)) return nullptr;
  // Taken before the move, which leaves `item` null. The pointer stays good as the map grows,
  // because the map owns the record through a unique_ptr.
  ShopItem* got = item.get();
  items_.emplace(name, std::move(item));
  return got;
}

ShopItem& ShopItemCatalog::Add(const std::string& name, ShopItem item) {
  // Claims the key with a null pointer first, so a record is allocated only for a new name; for a
  // name already present `item` is dropped.
  auto [it, added] = items_.try_emplace(name, nullptr);
  if (added) it->second = std::make_unique<ShopItem>(std::move(item));
  return *it->second;
}

std::vector<std::string> CheckShopItems(const std::string& dir) {
  std::vector<std::string> faults;
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) return faults;  // content without a shop
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  // A directory that cannot be opened gives an iterator already at its end, so only `ec` tells
  // that failure from an empty directory.
  if (ec) return {dir + ": cannot list the item files: " + ec.message()};
  // Directory iteration has no fixed order; sorting makes the faults come out in the same order
  // each time.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    const std::string name = f.stem().string();
    if (!ShopItemCatalog::IsItemName(name)) {
      faults.push_back(f.string() + ": '" + name + "' is not an item name (letters, digits, '_' and '-')");
      continue;
    }
    ShopItem item;
    std::string error;
    if (!ShopItemCatalog::ReadFile(f.string(), name, item, error)) faults.push_back(error);
  }
  return faults;
}

}  // namespace pr
