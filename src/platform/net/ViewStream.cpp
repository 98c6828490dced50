/*
 * Names a value's kind by its variant index, so the cases must keep the order of StreamValue's
 * alternatives.
 */
#include "platform/net/ViewStream.h"

namespace pr {

const char* StreamValueKindName(const StreamValue& v) {
  switch (v.index()) {
    case 0: return "boolean";
    case 1: return "integer";
    case 2: return "float";
    case 3: return "text";
    case 4: return "vector";
    case 5: return "rotation";
  }
  return "?";
}

}  // namespace pr
