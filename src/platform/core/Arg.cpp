/*
 * Names an argument's kind from its variant index, so cases must follow Arg's type order.
 */
#include "platform/core/Arg.h"

namespace pr {

const char* ArgKindName(const Arg& a) {
  switch (a.index()) {
    case 0: return "boolean";
    case 1: return "integer";
    case 2: return "float";
    case 3: return "text";
    case 4: return "vector";
  }
  return "?";
}

}  // namespace pr
