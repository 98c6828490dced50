#include "FuzzTarget.h"

namespace pr::fuzz {

FuzzTarget CoreOpsTarget();

const std::vector<FuzzTarget>& Targets() {
  static const std::vector<FuzzTarget> targets{CoreOpsTarget()};
  return targets;
}

const FuzzTarget* FindTarget(const std::string& name) {
  for (const FuzzTarget& t : Targets())
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace pr::fuzz
