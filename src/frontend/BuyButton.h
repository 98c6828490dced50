#pragma once
// A marker on the shop's buy button object; it has no behaviour of its own.
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class BuyButton : public Component {
 public:
  static constexpr std::string_view kTypeName = "BuyButton";
};

}  // namespace pr
