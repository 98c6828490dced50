#pragma once
// The run's shop item records, one per item file under the items directory, each read on
// first use and kept until the Engine goes: the shop scene reloads after every purchase,
// and the bought flags must outlive those reloads.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/ShopItem.h"
#include "platform/core/EngineService.h"

namespace pr {

class Engine;

class ShopItemCatalog : public EngineService {
 public:
  explicit ShopItemCatalog(Engine& engine);

  // Where item files are read from: by default <the engine's content dir>/items, else
  // $PR_CONTENT_DIR/items, else content/items.
  void SetDirectory(std::string dir) { dir_ = std::move(dir); }
  const std::string& directory() const { return dir_; }

  // The record of `<directory>/<name>.json`, read once. nullptr with `error` set (file,
  // item, field, reason) when the name is not a plain item name or the file is missing or
  // broken; a broken file is read again on the next request.
  ShopItem* Get(const std::string& name, std::string& error);
  // A record made in code under `name` (replacing none already there: the existing one
  // is returned).
  ShopItem& Add(const std::string& name, ShopItem item);
  // Reads an item file without keeping it.
  static bool ReadFile(const std::string& path, const std::string& name, ShopItem& out, std::string& error);
  // Item names are plain file names: letters, digits, '_' and '-'.
  static bool IsItemName(std::string_view name);

 private:
  std::string dir_;
  std::map<std::string, std::unique_ptr<ShopItem>, std::less<>> items_;
};

// Every fault of every item file in `dir`, as "file: item 'name': field: reason"; none
// when there is no such directory.
std::vector<std::string> CheckShopItems(const std::string& dir);

}  // namespace pr
