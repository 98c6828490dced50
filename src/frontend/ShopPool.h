#pragma once
// A small pool of shop entries, so refreshing the column reuses its objects. Entries
// waiting for reuse sit inactive under the pool's own object.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace pr {

class ShopPool : public Component {
 public:
  static constexpr std::string_view kTypeName = "ShopPool";
  static void Reflect(TypeBuilder<ShopPool>& t) { t.Field("prefab", &ShopPool::prefab); }
  static void Validate(const ShopPool& c, Validation& v);

  std::string prefab;                             // template of an entry (carries Item)
  std::vector<Ref<SceneObject>> inactiveInstance;  // a stack: the last returned is reused first

  // An active, parentless entry: the last one returned, else a new one from the template.
  // nullptr (logged) when the template cannot be made.
  SceneObject* GetObject();
  // Takes an entry back; an object from elsewhere is destroyed, and leaves its parent at once.
  void ReturnObject(SceneObject& toReturn);
};

}  // namespace pr
