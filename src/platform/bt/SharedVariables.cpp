/*
 * Supplies the kind names that Bind puts in its error text and forwards lookups to BehaviorTree,
 * so the templates in the header work with the tree only forward declared.
 */
#include "platform/bt/SharedVariables.h"

#include "platform/bt/BehaviorTree.h"

namespace pr {

const char* BtVariable::KindName(Kind k) {
  switch (k) {
    case Kind::Float: return "float";
    case Kind::Transform: return "transform";
    case Kind::TransformList: return "list of transforms";
  }
  return "?";
}

namespace detail {
const BtVariable* FindTreeVariable(const BehaviorTree& tree, std::string_view name) { return tree.FindVariable(name); }
BtVariable* FindTreeVariable(BehaviorTree& tree, std::string_view name) { return tree.FindVariable(name); }
}  // namespace detail

}  // namespace pr
