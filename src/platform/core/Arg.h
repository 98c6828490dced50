#pragma once
// The small typed argument list of calls by name (remote calls, UI actions).
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Math.h"

namespace pr {

using Arg = std::variant<bool, int, float, std::string, Vec3>;
using Args = std::vector<Arg>;

const char* ArgKindName(const Arg& a);

template <typename T>
struct ArgKind;
template <> struct ArgKind<bool> { static constexpr const char* name = "boolean"; };
template <> struct ArgKind<int> { static constexpr const char* name = "integer"; };
template <> struct ArgKind<float> { static constexpr const char* name = "float"; };
template <> struct ArgKind<std::string> { static constexpr const char* name = "text"; };
template <> struct ArgKind<Vec3> { static constexpr const char* name = "vector"; };

// Reads an argument as T; ints widen to float. False when the kinds do not fit.
template <typename T>
bool ArgAs(const Arg& a, T& out) {
  if (const T* v = std::get_if<T>(&a)) {
    out = *v;
    return true;
  }
  if constexpr (std::is_same_v<T, float>) {
    if (const int* i = std::get_if<int>(&a)) {
      out = static_cast<float>(*i);
      return true;
    }
  }
  return false;
}

}  // namespace pr
