#pragma once
// JSON text -> pr::Value. Errors read "<file>: line L, column C: <reason>" so a content
// author can go straight to the spot.
#include <string>
#include <string_view>

#include "platform/core/Value.h"

namespace pr {

// Objects nested deeper than this are refused (a hostile file must not exhaust the stack
// of the code that walks the tree).
inline constexpr int kMaxJsonDepth = 256;

// False with `error` set (and `out` untouched) when the text is not well-formed JSON, holds
// a key twice in one object, or nests too deeply.
bool ParseJsonText(std::string_view text, const std::string& fileName, Value& out, std::string& error);
bool ParseJsonFile(const std::string& path, Value& out, std::string& error);

}  // namespace pr
