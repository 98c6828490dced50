#pragma once
#include <string>

namespace pr::fuzz {
// Writes `text` through the server command's logger, plain and JSON, and aborts unless each
// comes out as one readable line that keeps the text.
void CheckLogLine(const std::string& text);
}  // namespace pr::fuzz
