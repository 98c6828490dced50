#pragma once
// A control's action: a component reference plus a method name (and an optional argument),
// bound through the type registry. In content:
//   {"ref": "panel", "component": "CambioScene", "method": "CambiarScena"}
//   {"ref": "shop", "component": "ShopController", "method": "Select", "arg": 3}
#include <optional>
#include <string>

#include "platform/core/Arg.h"
#include "platform/core/FieldTraits.h"
#include "platform/core/Ref.h"

namespace pr {

class Component;

struct UiAction {
  Ref<Component> target;
  std::string method;
  std::optional<Arg> argument;

  // Calls the method by name; a vanished target or unknown method is a logged error.
  void Run(class Engine& engine) const;
};

template <>
struct FieldTraits<UiAction> {
  static std::string Name() { return "action {ref, component, method[, arg]}"; }
  static bool Read(const Value& v, UiAction& out, FieldContext& ctx, std::string& err);
};

}  // namespace pr
