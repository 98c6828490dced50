#include "platform/net/server/LogText.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>

namespace pr::server {

namespace {

void Hex(std::string& out, unsigned char b) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02X", b);
  out += buf;
}

// Length of the valid UTF-8 sequence at `s[i]` and its code point; 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8At(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  std::uint32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string EscapeLogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp = 0;
    const std::size_t n = Utf8At(text, i, cp);
    if (n == 0) {
      Hex(out, static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if (n == 1) {
      const char ch = text[i];
      if (ch == '\n')
        out += "\\n";
      else if (ch == '\t')
        out += "\\t";
      else if (ch == '\r')
        out += "\\r";
      else if (ch == '\\')
        out += "\\\\";
      else if (cp < 0x20 || cp == 0x7F)
        Hex(out, static_cast<unsigned char>(ch));
      else
        out += ch;
    } else if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0xFDD0 && cp <= 0xFDEF) ||
               (cp & 0xFFFE) == 0xFFFE) {
      // C1 controls (U+009B starts a terminal sequence), line separators, noncharacters.
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string ServerLogLine(bool json, double seconds, std::string_view event, std::string_view key,
                          std::string_view text) {
  const std::string safe = EscapeLogText(text);
  if (!json) return "partyrace server: " + safe;
  nlohmann::json j{{"t", seconds}, {"event", EscapeLogText(event)}, {EscapeLogText(key), safe}};
  // Replace, never throw: the text is valid UTF-8 by now, and a log line must not end the server.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace pr::server
