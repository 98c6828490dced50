#pragma once
// A small tree of content values (the shape of a JSON document) that component fields
// are read from. The content loader builds it; components never see the JSON library.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pr {

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
  using Member = std::pair<std::string, Value>;

  Value() noexcept = default;
  Value(bool b) noexcept : v_(b) {}
  Value(double n) noexcept : v_(n) {}
  Value(int n) noexcept : v_(static_cast<double>(n)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) noexcept : v_(std::move(s)) {}
  static Value Array(std::vector<Value> items = {});
  static Value Object(std::vector<Member> members = {});

  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value& o) {
    if (this != &o) {
      Value copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      // `o` may live inside this value's own tree: take it before letting go of ours.
      Value taken(std::move(o));
      v_ = std::move(taken.v_);
    }
    return *this;
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNull() const { return kind() == Kind::Null; }
  bool IsBool() const { return kind() == Kind::Bool; }
  bool IsNumber() const { return kind() == Kind::Number; }
  bool IsString() const { return kind() == Kind::String; }
  bool IsArray() const { return kind() == Kind::Array; }
  bool IsObject() const { return kind() == Kind::Object; }

  // Read as another kind, a value gives that kind's empty value (false, 0, "", none).
  bool AsBool() const { return Get<bool>(false); }
  double AsNumber() const { return Get<double>(0.0); }
  const std::string& AsString() const { return Get<std::string>(EmptyString()); }
  const std::vector<Value>& Items() const { return Get<std::vector<Value>>(EmptyItems()); }
  const std::vector<Member>& Members() const { return Get<std::vector<Member>>(EmptyMembers()); }
  // For filling: a value of another kind becomes an empty list / object first.
  std::vector<Value>& Items() { return Fill<std::vector<Value>>(); }
  std::vector<Member>& Members() { return Fill<std::vector<Member>>(); }

  // Member lookup on an object value; nullptr when absent or not an object.
  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  // Sets or replaces a member (the value becomes an object if it was null).
  void Set(const std::string& key, Value v);

  // "number", "text", "list", ... for error messages.
  const char* KindName() const;
  // Compact JSON text, for messages and logs.
  std::string Dump() const;

 private:
  // One kind at a time, in the order of `Kind`: a tree of these is a third of the size it
  // would be with every kind's storage side by side.
  std::variant<std::monostate, bool, double, std::string, std::vector<Value>, std::vector<Member>> v_;

  static const std::string& EmptyString();
  static const std::vector<Value>& EmptyItems();
  static const std::vector<Member>& EmptyMembers();

  template <typename T>
  const T& Get(const T& otherwise) const {
    const T* p = std::get_if<T>(&v_);
    return p ? *p : otherwise;
  }
  template <typename T>
  T& Fill() {
    if (T* p = std::get_if<T>(&v_)) return *p;
    return v_.template emplace<T>();
  }
};

}  // namespace pr
