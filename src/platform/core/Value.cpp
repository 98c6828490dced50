/*
 * Builds content values that hold lists or objects, finds and sets their members, and prints a
 * tree as compact JSON. Objects are vectors of pairs, so members keep the order they were added
 * in, and Dump writes them in that order by recursing through DumpTo.
 */
#include "platform/core/Value.h"

#include <charconv>

namespace pr {

Value Value::Array(std::vector<Value> items) {
  Value v;
  // A fresh Value owns nothing, so the vector is built straight into the union. Setting `kind_`
  // afterwards makes the destructor release it.
  new (&v.items_) std::vector<Value>(std::move(items));
  v.kind_ = Kind::Array;
  return v;
}

Value Value::Object(std::vector<Member> members) {
  Value v;
  new (&v.members_) std::vector<Member>(std::move(members));
  v.kind_ = Kind::Object;
  return v;
}

// Shared empties let the const readers return a reference even when the value is of another kind.
const std::string& Value::EmptyString() {
  static const std::string empty;
  return empty;
}

const std::vector<Value>& Value::EmptyItems() {
  static const std::vector<Value> empty;
  return empty;
}

const std::vector<Value::Member>& Value::EmptyMembers() {
  static const std::vector<Member> empty;
  return empty;
}

const Value* Value::Find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  // A linear search; with duplicate keys the first one wins.
  for (const auto& [k, v] : members_)
    if (k == key) return &v;
  return nullptr;
}

Value* Value::Find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->Find(key));
}

void Value::Set(const std::string& key, Value v) {
  // Replacing in place keeps the member's position in the object.
  if (Value* existing = Find(key)) {
    *existing = std::move(v);
    return;
  }
  // Members() turns any other kind into an empty object first, so setting a key on a number or
  // list drops its old content.
  Members().emplace_back(key, std::move(v));
}

const char* Value::KindName() const {
  switch (kind_) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "text";
    case Kind::Array: return "list";
    case Kind::Object: return "object";
  }
  return "?";
}

namespace {
void DumpString(const std::string& s, std::string& out) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void DumpTo(const Value& v, std::string& out) {
  switch (v.kind()) {
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Bool: out += v.AsBool() ? "true" : "false"; break;
    case Value::Kind::Number: {
      char buf[32];
      // Gives the shortest digits that read back as the same double, whatever the locale: 0.1
      // prints as 0.1 and 3.0 as 3. No terminator is written, so the text ends at `r.ptr`.
      auto r = std::to_chars(buf, buf + sizeof buf, v.AsNumber());
      out.append(buf, r.ptr);
      break;
    }
    case Value::Kind::String: DumpString(v.AsString(), out); break;
    case Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& item : v.Items()) {
        if (!first) out += ',';
        first = false;
        DumpTo(item, out);
      }
      out += ']';
      break;
    }
    case Value::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [k, item] : v.Members()) {
        if (!first) out += ',';
        first = false;
        DumpString(k, out);
        out += ':';
        DumpTo(item, out);
      }
      out += '}';
      break;
    }
  }
}
}  // namespace

std::string Value::Dump() const {
  std::string out;
  DumpTo(*this, out);
  return out;
}

}  // namespace pr
