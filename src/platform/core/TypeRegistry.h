#pragma once
// Component types by name, for content files and tools. Each module has a function
// `RegisterXxxTypes(TypeRegistry&)` listing its types; the app registers them all.
#include <map>
#include <string>
#include <string_view>

#include "platform/core/TypeInfo.h"

namespace pr {

class TypeRegistry {
 public:
  template <typename T>
  TypeRegistry& Add() {
    const TypeInfo& t = TypeOf<T>();
    types_[t.name] = &t;
    return *this;
  }
  const TypeInfo* Find(std::string_view name) const;
  const std::map<std::string, const TypeInfo*, std::less<>>& all() const { return types_; }

 private:
  std::map<std::string, const TypeInfo*, std::less<>> types_;
};

}  // namespace pr
