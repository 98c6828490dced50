#pragma once
// Marks an object made by a ShopPool, so the pool takes back only its own objects.
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class ShopPool;

class PooledObject : public Component {
 public:
  static constexpr std::string_view kTypeName = "PooledObject";
  Ref<ShopPool> pool;
};

}  // namespace pr
