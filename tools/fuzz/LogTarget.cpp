// The server command's logger fed any bytes, as peer text reaches it through room, method,
// level, template and nick names: a line must come out whole, one line, valid for a reader.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

#include "FuzzTarget.h"
#include "LogCheck.h"
#include "platform/net/server/LogText.h"

namespace pr::fuzz {

void CheckLogLine(const std::string& text) {
  auto broken = [&](const char* what) {
    std::fprintf(stderr, "server log: %s (a text of %zu bytes)\n", what, text.size());
    std::abort();
  };
  const std::string plain = server::ServerLogLine(false, 1.5, "log", "line", text);
  for (char ch : plain) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) broken("a control character in a plain line");
  }
  const std::string json = server::ServerLogLine(true, 1.5, "log", "line", text);
  if (json.find('\n') != std::string::npos) broken("a newline in a JSON line");
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.contains("line")) broken("a JSON line that does not parse back");
  if (j["line"].get<std::string>() != server::EscapeLogText(text)) broken("a JSON line that lost its text");
  // The plain line's text must be valid UTF-8: the JSON writer would throw on it otherwise.
  (void)nlohmann::json(plain).dump();
}

namespace {

void RunLog(std::span<const std::uint8_t> data) {
  CheckLogLine(std::string(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::vector<Bytes> Seeds() {
  auto bytes = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  return {bytes("refused a message from connection 1: room 'A'"), bytes("room '\n\x1b[31mX'"),
          bytes("game version '\xff\xfe\xc3' is not served here"), bytes("\xe2\x80\xa8 \xc2\x9b \xed\xa0\x80"),
          bytes("\xf4\x90\x80\x80 \xc0\xaf \\x41")};
}

}  // namespace

FuzzTarget LogTarget() { return {"server-log", RunLog, Seeds}; }

}  // namespace pr::fuzz
