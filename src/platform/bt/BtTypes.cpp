/*
 * Adds the tree and its two composite tasks to the registry in one chained call.
 */
#include "platform/bt/BtTypes.h"

#include "platform/bt/BehaviorTree.h"
#include "platform/bt/Selector.h"
#include "platform/bt/Sequence.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterBtTypes(TypeRegistry& r) { r.Add<BehaviorTree>().Add<Sequence>().Add<Selector>(); }

}  // namespace pr
