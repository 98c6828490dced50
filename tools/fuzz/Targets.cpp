/*
 * Joins the fuzz targets into one list, built on first use, and finds them by exact name.
 */
#include "FuzzTarget.h"

namespace pr::fuzz {

FuzzTarget CoreOpsTarget();
FuzzTarget LogTarget();
FuzzTarget TicketTarget();
#ifdef PR_FUZZ_WIRE
FuzzTarget ClientWireTarget();
FuzzTarget ServerWireTarget();
FuzzTarget CoreBytesTarget();
#endif

const std::vector<FuzzTarget>& Targets() {
  static const std::vector<FuzzTarget> targets{
#ifdef PR_FUZZ_WIRE
      ClientWireTarget(), ServerWireTarget(), CoreBytesTarget(),
#endif
      CoreOpsTarget(), LogTarget(), TicketTarget()};
  return targets;
}

// Null for an unknown name; otherwise the pointer is into the static list, so callers must not
// free it.
const FuzzTarget* FindTarget(const std::string& name) {
  for (const FuzzTarget& t : Targets())
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace pr::fuzz
