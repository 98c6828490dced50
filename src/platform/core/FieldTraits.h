/*
 * Turns a parsed content Value into a typed C++ field. The specialisation is picked from the
 * field's type at compile time. Its Name describes the expected form, and its Read returns true,
 * or false with a message in err. Lists, maps and rotations hand their parts to the traits of the
 * part's type and pass the same FieldContext along, so a reference nested inside a list is still
 * resolved by the loader.
 */
#pragma once
// How a field of a given C++ type reads its content value. Specialise FieldTraits for a
// new field type next to that type.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Value.h"

namespace pr {

class Component;
class SceneObject;
class Transform;

// Resolves references while fields are read (implemented by the content loader).
class FieldContext {
 public:
  virtual ~FieldContext() = default;
  // `{"ref": "<id>"}` to the object it names; nullptr with `error` set when it cannot.
  // `{"ref": null}` and null resolve to nullptr without an error.
  virtual SceneObject* ResolveObject(const Value& v, std::string& error) = 0;
  // The component named by `"component": "<Type>"` in the reference, or, without that key,
  // the first component of the object that `accepts` (a dynamic_cast test).
  virtual Component* ResolveComponent(const Value& v, bool (*accepts)(Component*), std::string_view wanted,
                                      std::string& error) = 0;
  // The value names a scene that must exist (checked where content is checked).
  virtual void NeedScene(const std::string& /*name*/) {}
};

bool IsNullRef(const Value& v);

// Left undefined, so a field type without a specialisation fails to compile. The second parameter
// is the slot for enable_if_t: it yields void, matching the default, when the condition holds, and
// drops the specialisation when it doesn't.
template <typename T, typename = void>
struct FieldTraits;

template <>
struct FieldTraits<bool> {
  static std::string Name() { return "boolean"; }
  static bool Read(const Value& v, bool& out, FieldContext&, std::string& err) {
    // The comma expression stores the message first and then returns false; the other readers use
    // the same form.
    if (!v.IsBool()) return err = "expected a boolean, got " + std::string(v.KindName()), false;
    out = v.AsBool();
    return true;
  }
};

// The upper limit is 2^digits, exclusive, because a double holds that power exactly. For a 32-bit
// int it is 2147483648, so 2147483647 passes and 2147483648 is refused. Comparing with max() would
// fail for 64-bit types: their maximum rounds up to 2^63 as a double, and 2^63 itself would slip
// through.
template <typename T>
struct FieldTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::string Name() { return "integer"; }
  static bool Read(const Value& v, T& out, FieldContext&, std::string& err) {
    if (!v.IsNumber()) return err = "expected an integer, got " + std::string(v.KindName()), false;
    const double d = v.AsNumber();
    // 3.0 passes and 3.5 doesn't. NaN is refused here since it never equals itself; infinity
    // equals its own floor and is caught by the range test below.
    if (d != std::floor(d)) return err = "expected an integer, got " + v.Dump(), false;
    // Out of range the conversion is undefined: refuse it rather than store garbage.
    if (d < static_cast<double>(std::numeric_limits<T>::min()) || d >= std::ldexp(1.0, std::numeric_limits<T>::digits))
      return err = "integer " + v.Dump() + " is out of range", false;
    out = static_cast<T>(d);
    return true;
  }
};

template <typename T>
struct FieldTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static std::string Name() { return "number"; }
  static bool Read(const Value& v, T& out, FieldContext&, std::string& err) {
    if (!v.IsNumber()) return err = "expected a number, got " + std::string(v.KindName()), false;
    out = static_cast<T>(v.AsNumber());
    return true;
  }
};

template <>
struct FieldTraits<std::string> {
  static std::string Name() { return "text"; }
  static bool Read(const Value& v, std::string& out, FieldContext&, std::string& err) {
    if (!v.IsString()) return err = "expected a text, got " + std::string(v.KindName()), false;
    out = v.AsString();
    return true;
  }
};

template <>
struct FieldTraits<Vec3> {
  static std::string Name() { return "vector [x, y, z]"; }
  static bool Read(const Value& v, Vec3& out, FieldContext&, std::string& err) {
    // The size is tested before the loop indexes entries 0 to 2, so [1, 2] is refused here.
    if (!v.IsArray() || v.Items().size() != 3) return err = "expected a list of 3 numbers, got " + v.Dump(), false;
    for (int i = 0; i < 3; ++i) {
      if (!v.Items()[i].IsNumber()) return err = "expected a list of 3 numbers, got " + v.Dump(), false;
      out[i] = static_cast<float>(v.Items()[i].AsNumber());
    }
    return true;
  }
};

template <>
struct FieldTraits<glm::vec2> {
  static std::string Name() { return "vector [x, y]"; }
  static bool Read(const Value& v, glm::vec2& out, FieldContext&, std::string& err) {
    // The order matters: the size test short-circuits before entries 0 and 1 are touched.
    if (!v.IsArray() || v.Items().size() != 2 || !v.Items()[0].IsNumber() || !v.Items()[1].IsNumber())
      return err = "expected a list of 2 numbers, got " + v.Dump(), false;
    out = glm::vec2(static_cast<float>(v.Items()[0].AsNumber()), static_cast<float>(v.Items()[1].AsNumber()));
    return true;
  }
};

// Rotations are written as Euler angles in degrees.
template <>
struct FieldTraits<Quat> {
  static std::string Name() { return "rotation [x, y, z] in degrees"; }
  static bool Read(const Value& v, Quat& out, FieldContext& ctx, std::string& err) {
    // Read into a local, so a bad list leaves out unchanged.
    Vec3 e;
    if (!FieldTraits<Vec3>::Read(v, e, ctx, err)) return false;
    out = QuatFromEuler(e);
    return true;
  }
};

template <typename T>
struct FieldTraits<std::vector<T>> {
  static std::string Name() { return "list of " + FieldTraits<T>::Name(); }
  static bool Read(const Value& v, std::vector<T>& out, FieldContext& ctx, std::string& err) {
    if (!v.IsArray()) return err = "expected a list, got " + std::string(v.KindName()), false;
    // Entries are default-constructed up front and then filled in place, so T needs a default
    // constructor. The element must also bind to T&, which rules out std::vector<bool>.
    std::vector<T> items(v.Items().size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!FieldTraits<T>::Read(v.Items()[i], items[i], ctx, err)) {
        // Each nesting level puts its index in front. For a list of integer lists, [[1, 2], [3,
        // "x"]] gives "entry 1: entry 1: expected an integer, ...".
        err = "entry " + std::to_string(i) + ": " + err;
        return false;
      }
    }
    // Replaced only after every entry was read, so a failure keeps the old list.
    out = std::move(items);
    return true;
  }
};

template <typename V>
struct FieldTraits<std::map<int, V>> {
  static std::string Name() { return "map from integer to " + FieldTraits<V>::Name(); }
  static bool Read(const Value& v, std::map<int, V>& out, FieldContext& ctx, std::string& err) {
    if (!v.IsObject()) return err = "expected an object, got " + std::string(v.KindName()), false;
    std::map<int, V> m;
    for (const auto& [k, item] : v.Members()) {
      char* end = nullptr;
      // strtol sets errno on overflow but doesn't clear it on success, so an old ERANGE would
      // otherwise reject a good key.
      errno = 0;
      const long key = std::strtol(k.c_str(), &end, 10);
      // "12a" stops at the 'a' and is refused. An empty key needs its own test, because there end
      // points at the terminator just as it does after a full parse.
      if (k.empty() || *end != '\0') return err = "key '" + k + "' is not an integer", false;
      // Both tests are needed: where long is 32 bits only ERANGE reveals overflow, and where it is
      // 64 bits a key such as 3000000000 converts cleanly but doesn't fit an int.
      if (errno == ERANGE || key < std::numeric_limits<int>::min() || key > std::numeric_limits<int>::max())
        return err = "key '" + k + "' is out of range", false;
      // Keys are compared as numbers, so "1" and "01" share one entry and the later member
      // overwrites the earlier.
      if (!FieldTraits<V>::Read(item, m[static_cast<int>(key)], ctx, err)) return false;
    }
    out = std::move(m);
    return true;
  }
};

template <>
struct FieldTraits<Ref<SceneObject>> {
  static std::string Name() { return "reference to an object"; }
  static bool Read(const Value& v, Ref<SceneObject>& out, FieldContext& ctx, std::string& err);
};

// A full specialisation, so it is chosen ahead of the component version below whatever Transform
// derives from.
template <>
struct FieldTraits<Ref<Transform>> {
  static std::string Name() { return "reference to a transform"; }
  static bool Read(const Value& v, Ref<Transform>& out, FieldContext& ctx, std::string& err);
};

// T must be a complete type wherever this is selected, since is_base_of_v and T::kTypeName look
// inside it.
template <typename T>
struct FieldTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static std::string Name() { return "reference to " + std::string(T::kTypeName); }
  static bool Read(const Value& v, Ref<T>& out, FieldContext& ctx, std::string& err) {
    // Null is settled first, because a null result from ResolveComponent below counts as a
    // failure.
    if (IsNullRef(v)) return out.Reset(), true;
    // The lambda captures nothing, so it converts to the plain function pointer the virtual call
    // takes; that is how T reaches a non-template interface.
    Component* c = ctx.ResolveComponent(
        v, [](Component* x) { return dynamic_cast<T*>(x) != nullptr; }, T::kTypeName, err);
    if (!c) return false;
    out = Ref<T>(dynamic_cast<T*>(c));
    return true;
  }
};

}  // namespace pr
