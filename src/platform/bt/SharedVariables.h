#pragma once
// Task fields whose value is either a literal or one of the tree's named variables, so that
// several tasks of one tree (and the scene) can share a value. In content:
//
//   "speed": 12                          a literal
//   "route": [{"ref": "wp0"}, ...]       a literal list of transforms
//   "speed": {"var": "BotSpeed"}         the tree's variable "BotSpeed"
//
// Read with Get(); a named variable is looked up in the tree that runs the task (bound when
// the tree starts). Until then, or when the tree has no such variable, Get() returns the
// literal (the default).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/FieldTraits.h"
#include "platform/core/Ref.h"
#include "platform/core/Transform.h"

namespace pr {

class BehaviorTree;

// One named value of a tree: a float, a transform or a list of transforms.
struct BtVariable {
  enum class Kind { Float, Transform, TransformList };
  Kind kind = Kind::Float;
  float number = 0.0f;
  Ref<Transform> transform;
  std::vector<Ref<Transform>> transforms;

  static const char* KindName(Kind k);
};

namespace detail {
template <typename T>
struct SharedKind;
template <>
struct SharedKind<float> {
  static constexpr BtVariable::Kind kind = BtVariable::Kind::Float;
  static const float& Of(const BtVariable& v) { return v.number; }
  static float& Of(BtVariable& v) { return v.number; }
};
template <>
struct SharedKind<Ref<Transform>> {
  static constexpr BtVariable::Kind kind = BtVariable::Kind::Transform;
  static const Ref<Transform>& Of(const BtVariable& v) { return v.transform; }
  static Ref<Transform>& Of(BtVariable& v) { return v.transform; }
};
template <>
struct SharedKind<std::vector<Ref<Transform>>> {
  static constexpr BtVariable::Kind kind = BtVariable::Kind::TransformList;
  static const std::vector<Ref<Transform>>& Of(const BtVariable& v) { return v.transforms; }
  static std::vector<Ref<Transform>>& Of(BtVariable& v) { return v.transforms; }
};

// Looks a variable up in a tree (defined with BehaviorTree).
const BtVariable* FindTreeVariable(const BehaviorTree& tree, std::string_view name);
BtVariable* FindTreeVariable(BehaviorTree& tree, std::string_view name);
}  // namespace detail

template <typename T>
class SharedVariable {
 public:
  SharedVariable() = default;
  SharedVariable(T value) : value_(std::move(value)) {}
  // A field bound to the tree's variable `name`.
  static SharedVariable Named(std::string name) {
    SharedVariable s;
    s.name_ = std::move(name);
    return s;
  }

  // The tree's variable when this field names one and it exists, else the literal.
  const T& Get() const {
    if (const BtVariable* v = Variable()) return detail::SharedKind<T>::Of(*v);
    return value_;
  }
  // Writes the tree's variable when bound to one (every task sharing it sees the change),
  // else the literal.
  void Set(T value) {
    if (BtVariable* v = Variable()) {
      detail::SharedKind<T>::Of(*v) = std::move(value);
      return;
    }
    value_ = std::move(value);
  }

  const std::string& name() const { return name_; }
  bool IsNamed() const { return !name_.empty(); }
  // True when named and the tree that runs the task has a variable of that name and kind.
  bool IsBound() const { return Variable() != nullptr; }

  // Links a named field to `tree`; false with `error` set when the tree lacks the variable
  // or holds a different kind under that name. A literal field binds trivially.
  bool Bind(BehaviorTree& tree, std::string& error) {
    tree_ = Ref<BehaviorTree>(&tree);
    if (name_.empty()) return true;
    const BtVariable* v = detail::FindTreeVariable(tree, name_);
    if (!v) return error = "the tree has no variable '" + name_ + "'", false;
    if (v->kind != detail::SharedKind<T>::kind)
      return error = "variable '" + name_ + "' is a " + BtVariable::KindName(v->kind) + ", not a " +
                     BtVariable::KindName(detail::SharedKind<T>::kind),
             false;
    return true;
  }

 private:
  template <typename, typename>
  friend struct FieldTraits;

  const BtVariable* Variable() const {
    if (name_.empty()) return nullptr;
    const BehaviorTree* t = tree_.Get();
    if (!t) return nullptr;
    const BtVariable* v = detail::FindTreeVariable(*t, name_);
    return v && v->kind == detail::SharedKind<T>::kind ? v : nullptr;
  }
  BtVariable* Variable() {
    return const_cast<BtVariable*>(static_cast<const SharedVariable*>(this)->Variable());
  }

  T value_{};
  std::string name_;
  Ref<BehaviorTree> tree_;
};

using SharedFloat = SharedVariable<float>;
using SharedTransform = SharedVariable<Ref<Transform>>;
using SharedTransformList = SharedVariable<std::vector<Ref<Transform>>>;

// The tree passes this context when it binds the shared fields of its tasks.
class SharedBindContext : public FieldContext {
 public:
  explicit SharedBindContext(BehaviorTree& tree) : tree_(tree) {}
  BehaviorTree& tree() const { return tree_; }
  SceneObject* ResolveObject(const Value&, std::string& error) override {
    error = "not a content read";
    return nullptr;
  }
  Component* ResolveComponent(const Value&, bool (*)(Component*), std::string_view, std::string& error) override {
    error = "not a content read";
    return nullptr;
  }

 private:
  BehaviorTree& tree_;
};

// Type names of shared fields start with this, which is how the tree finds them.
inline constexpr std::string_view kSharedFieldPrefix = "shared ";

template <typename T>
struct FieldTraits<SharedVariable<T>> {
  static std::string Name() { return std::string(kSharedFieldPrefix) + FieldTraits<T>::Name(); }
  static bool Read(const Value& v, SharedVariable<T>& out, FieldContext& ctx, std::string& err) {
    if (auto* bind = dynamic_cast<SharedBindContext*>(&ctx)) return out.Bind(bind->tree(), err);
    if (v.IsObject() && v.Find("var")) {
      const Value& name = *v.Find("var");
      if (!name.IsString() || name.AsString().empty())
        return err = "expected {\"var\": \"<variable name>\"}, got " + v.Dump(), false;
      if (v.Members().size() != 1) return err = "a variable reference holds only \"var\", got " + v.Dump(), false;
      out.name_ = name.AsString();
      return true;
    }
    T value{};
    if (!FieldTraits<T>::Read(v, value, ctx, err)) return false;
    out.value_ = std::move(value);
    out.name_.clear();
    return true;
  }
};

}  // namespace pr
