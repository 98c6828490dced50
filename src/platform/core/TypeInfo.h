#pragma once
// What the Engine and the content loader know of a component type: its name, how to add
// it to an object, its fields for content files, the methods callable by name, a
// validation hook, and which per-frame hooks it overrides.
//
// A component declares it in one place beside its class:
//
//   class TimePlayOfline : public Component {
//    public:
//     static constexpr std::string_view kTypeName = "TimePlayOfline";
//     static void Reflect(TypeBuilder<TimePlayOfline>& t) {
//       t.Field("minutos", &TimePlayOfline::minutos)
//        .Method("UpdateTimer", &TimePlayOfline::UpdateTimer)
//        .RemoteMethod("Ping", ...);               // also callable by other peers
//        .OwnerMethod("ChangeCaracter", ...);      // ... when the caller owns the view
//     }
//     static void Validate(const TimePlayOfline& c, Validation& v);  // optional
//     ...
//   };
//
// and one line in its module's registration function: `registry.Add<TimePlayOfline>();`.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/Arg.h"
#include "platform/core/FieldTraits.h"
#include "platform/core/Value.h"

namespace pr {

class Component;
class SceneObject;

struct FieldInfo {
  std::string name;
  std::string typeName;  // for messages: "integer", "list of text", "reference to Text"
  // Sets the field from a content value; false with `error` set when the value does not fit.
  std::function<bool(Component&, const Value&, FieldContext&, std::string& error)> set;
};

struct MethodInfo {
  std::string name;
  bool remote = false;  // open to remote calls from other peers (RemoteMethod)
  bool ownerOnly = false;  // changes its view's own state: only the view's owner may call it (OwnerMethod)
  std::vector<std::string> params;  // kind names, for messages
  bool sceneArg = false;  // its text argument names a scene (content checks that it exists)
  // Returns false with `error` set when the arguments do not fit.
  std::function<bool(Component&, std::span<const Arg>, std::string& error)> call;
};

// Collects the faults a validation hook finds: the field (may be empty) and the reason.
class Validation {
 public:
  struct Fault {
    std::string field;
    std::string reason;
    std::string file;  // set when the faulty value is written in another file the field names
  };
  void Fail(std::string field, std::string reason) { faults_.push_back({std::move(field), std::move(reason), {}}); }
  // A fault of a value in another file (an item file a shop names): reported against it.
  void FailIn(std::string file, std::string field, std::string reason) {
    faults_.push_back({std::move(field), std::move(reason), std::move(file)});
  }
  const std::vector<Fault>& faults() const { return faults_; }
  bool ok() const { return faults_.empty(); }

  // Names of other content files that a field relies on; the content check makes sure
  // each exists (a course missing from the match record would leave play waiting).
  struct Need {
    std::string field;
    bool scene;  // a scene, else a template
    std::string name;
    std::string rootComponent;  // a template's first object must carry this type (empty: any)
  };
  void NeedScene(std::string field, std::string name) { needs_.push_back({std::move(field), true, std::move(name), {}}); }
  void NeedTemplate(std::string field, std::string name, std::string rootComponent = {}) {
    needs_.push_back({std::move(field), false, std::move(name), std::move(rootComponent)});
  }
  const std::vector<Need>& needs() const { return needs_; }

 private:
  std::vector<Fault> faults_;
  std::vector<Need> needs_;
};

struct TypeInfo {
  std::string name;
  std::function<Component&(SceneObject&)> add;
  std::vector<FieldInfo> fields;
  std::unordered_map<std::string, MethodInfo> methods;
  std::function<void(const Component&, Validation&)> validate;
  std::vector<const TypeInfo*> bases;  // for "is a" tests by name
  bool hasUpdate = false, hasLateUpdate = false, hasFixedUpdate = false;
  bool hasTriggerHooks = false;  // overrides OnTriggerEnter, Stay or Exit
  bool hasTriggerStay = false;   // overrides OnTriggerStay (asked on every step of a contact)
  // A small number per C++ type made by TypeOf, for component lookups by type without a
  // dynamic_cast per component (see ComponentCast); kNoId for any other TypeInfo.
  static constexpr std::uint32_t kNoId = 0xffffffffu;
  std::uint32_t id = kNoId;

  const FieldInfo* FindField(std::string_view n) const;
  const MethodInfo* FindMethod(std::string_view n) const;
  bool IsA(std::string_view typeName) const;
};

template <typename T>
const TypeInfo& TypeOf();
std::uint32_t NextTypeId();

template <typename T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <typename F>
  TypeBuilder& Field(std::string name, F T::*member) {
    info_.fields.push_back(FieldInfo{
        std::move(name), FieldTraits<F>::Name(),
        [member](Component& c, const Value& v, FieldContext& ctx, std::string& err) {
          return FieldTraits<F>::Read(v, static_cast<T&>(c).*member, ctx, err);
        }});
    return *this;
  }

  template <typename R, typename... P>
  TypeBuilder& Method(std::string name, R (T::*fn)(P...)) {
    MethodInfo m;
    m.name = name;
    (m.params.push_back(ArgKind<std::decay_t<P>>::name), ...);
    m.call = [fn](Component& c, std::span<const Arg> args, std::string& err) {
      return CallWith<R, P...>(static_cast<T&>(c), fn, args, err, std::index_sequence_for<P...>{});
    };
    info_.methods[name] = std::move(m);
    return *this;
  }

  // A method whose one text argument is a scene name (a control that loads a scene).
  template <typename R, typename... P>
  TypeBuilder& SceneMethod(std::string name, R (T::*fn)(P...)) {
    Method(name, fn);
    info_.methods[name].sceneArg = true;
    return *this;
  }

  // A method that other peers may call as a remote call. Remote calls reach only these, so
  // a peer cannot run any other method of the game by naming it.
  template <typename R, typename... P>
  TypeBuilder& RemoteMethod(std::string name, R (T::*fn)(P...)) {
    Method(name, fn);
    info_.methods[name].remote = true;
    return *this;
  }

  // A remote method that changes the state of its view's object (a character's skin, name,
  // landing protection): it runs only for a call whose sender owns the view (the master for
  // a scene view); anyone else's call is ignored with a log line where calls are delivered.
  template <typename R, typename... P>
  TypeBuilder& OwnerMethod(std::string name, R (T::*fn)(P...)) {
    RemoteMethod(name, fn);
    info_.methods[name].ownerOnly = true;
    return *this;
  }

  // Takes over the fields and methods of a registered base type.
  template <typename B>
  TypeBuilder& Inherit() {
    static_assert(std::is_base_of_v<B, T>);
    const TypeInfo& b = TypeOf<B>();
    for (const auto& f : b.fields) info_.fields.push_back(f);
    for (const auto& [n, m] : b.methods) info_.methods.emplace(n, m);
    info_.bases.push_back(&b);
    for (const TypeInfo* bb : b.bases) info_.bases.push_back(bb);
    if (!info_.validate && b.validate) info_.validate = b.validate;
    return *this;
  }

 private:
  template <typename R, typename... P, std::size_t... I>
  static bool CallWith(T& obj, R (T::*fn)(P...), std::span<const Arg> args, std::string& err,
                       std::index_sequence<I...>) {
    if (args.size() != sizeof...(P)) {
      err = "takes " + std::to_string(sizeof...(P)) + " argument(s), got " + std::to_string(args.size());
      return false;
    }
    std::tuple<std::decay_t<P>...> values;
    bool ok = true;
    ((ok = ok && ReadArg(args[I], std::get<I>(values), I, err)), ...);
    if (!ok) return false;
    (obj.*fn)(std::get<I>(values)...);
    return true;
  }
  template <typename A>
  static bool ReadArg(const Arg& a, A& out, std::size_t i, std::string& err) {
    if (ArgAs(a, out)) return true;
    err = "argument " + std::to_string(i + 1) + " must be " + ArgKind<A>::name + ", got " + ArgKindName(a);
    return false;
  }

  TypeInfo& info_;
};

// Defined in SceneObject.inl, where Component is complete.
}  // namespace pr
