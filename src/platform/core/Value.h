#pragma once
// A small tree of content values (the shape of a JSON document) that component fields
// are read from. The content loader builds it; components never see the JSON library.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pr {

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
  using Member = std::pair<std::string, Value>;

  Value() noexcept : raw_{} {}
  Value(bool b) noexcept : raw_{} {
    bool_ = b;
    kind_ = Kind::Bool;
  }
  Value(double n) noexcept : raw_{} {
    number_ = n;
    kind_ = Kind::Number;
  }
  Value(int n) noexcept : Value(static_cast<double>(n)) {}
  Value(const char* s) : raw_{} {
    new (&string_) std::string(s);
    kind_ = Kind::String;
  }
  Value(std::string s) noexcept : raw_{} {
    new (&string_) std::string(std::move(s));
    kind_ = Kind::String;
  }
  static Value Array(std::vector<Value> items = {});
  static Value Object(std::vector<Member> members = {});

  Value(const Value& o) : raw_{} { CopyFrom(o); }
  Value(Value&& o) noexcept : raw_{} { MoveFrom(o); }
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
      Release();
      MoveFrom(taken);
    }
    return *this;
  }
  ~Value() { Release(); }
  static_assert(sizeof(std::string) >= sizeof(std::vector<int>));

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsBool() const { return kind_ == Kind::Bool; }
  bool IsNumber() const { return kind_ == Kind::Number; }
  bool IsString() const { return kind_ == Kind::String; }
  bool IsArray() const { return kind_ == Kind::Array; }
  bool IsObject() const { return kind_ == Kind::Object; }

  // Read as another kind, a value gives that kind's empty value (false, 0, "", none).
  bool AsBool() const { return kind_ == Kind::Bool && bool_; }
  double AsNumber() const { return kind_ == Kind::Number ? number_ : 0.0; }
  const std::string& AsString() const { return kind_ == Kind::String ? string_ : EmptyString(); }
  const std::vector<Value>& Items() const { return kind_ == Kind::Array ? items_ : EmptyItems(); }
  const std::vector<Member>& Members() const { return kind_ == Kind::Object ? members_ : EmptyMembers(); }
  // For filling: a value of another kind becomes an empty list / object first.
  std::vector<Value>& Items() {
    if (kind_ != Kind::Array) Become(Kind::Array);
    return items_;
  }
  std::vector<Member>& Members() {
    if (kind_ != Kind::Object) Become(Kind::Object);
    return members_;
  }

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
  // One member of the union lives at a time, chosen by `kind_`: a tree of these is a third
  // of the size it would be with every kind's storage side by side.
  Kind kind_ = Kind::Null;
  // Every constructor clears `raw_` first, so no byte of the storage is ever unset (a
  // std::variant here is taken by GCC 12 for read before set, which -Werror refuses).
  union {
    unsigned char raw_[sizeof(std::string)];
    bool bool_;
    double number_;
    std::string string_;
    std::vector<Value> items_;
    std::vector<Member> members_;
  };

  static const std::string& EmptyString();
  static const std::vector<Value>& EmptyItems();
  static const std::vector<Member>& EmptyMembers();

  void Release() noexcept {
    switch (kind_) {
      case Kind::String: string_.~basic_string(); break;
      case Kind::Array: items_.~vector(); break;
      case Kind::Object: members_.~vector(); break;
      default: break;
    }
    kind_ = Kind::Null;
  }
  // `this` holds nothing (released or fresh).
  void MoveFrom(Value& o) noexcept {
    kind_ = o.kind_;
    switch (kind_) {
      case Kind::String: new (&string_) std::string(std::move(o.string_)); break;
      case Kind::Array: new (&items_) std::vector<Value>(std::move(o.items_)); break;
      case Kind::Object: new (&members_) std::vector<Member>(std::move(o.members_)); break;
      case Kind::Bool: bool_ = o.bool_; break;
      case Kind::Number: number_ = o.number_; break;
      default: number_ = 0.0; break;
    }
  }
  void CopyFrom(const Value& o) {
    switch (o.kind_) {
      case Kind::String: new (&string_) std::string(o.string_); break;
      case Kind::Array: new (&items_) std::vector<Value>(o.items_); break;
      case Kind::Object: new (&members_) std::vector<Member>(o.members_); break;
      case Kind::Bool: bool_ = o.bool_; break;
      case Kind::Number: number_ = o.number_; break;
      default: break;
    }
    kind_ = o.kind_;
  }
  void Become(Kind k) {
    Release();
    if (k == Kind::Array) new (&items_) std::vector<Value>();
    if (k == Kind::Object) new (&members_) std::vector<Member>();
    kind_ = k;
  }
};

}  // namespace pr
