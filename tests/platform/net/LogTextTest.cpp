// The server's log lines: peer text can neither forge a line nor break the JSON writer.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/net/server/LogText.h"

namespace pr::server {

TEST(LogText, PeerTextIsEscapedAndPrintableTextKept) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Sala de Ana", "Sala de Ana"},
      {"año ñandú 日本 🎉", "año ñandú 日本 🎉"},
      {"A\nrefused everything", "A\\nrefused everything"},
      {"\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
      {"tab\there\r", "tab\\there\\r"},
      {"back\\slash", "back\\\\slash"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x7f", "\\x7F"},
      {"\xff\xfe", "\\xFF\\xFE"},               // not UTF-8 at all
      {"\xc3", "\\xC3"},                        // cut short
      {"\xc0\xaf", "\\xC0\\xAF"},               // overlong '/'
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},      // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xc2\x9b" "2J", "\\u{009B}2J"},          // C1: a terminal's CSI
      {"a\xe2\x80\xa8" "b", "a\\u{2028}b"},      // a line separator
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeLogText(c.in), c.out) << c.out;
}

TEST(LogText, AJsonLineOfAnyBytesParsesBackToTheEscapedText) {
  const std::string text = "game version '\xff\xc3\x28' \n\"quoted\" \x01";
  const std::string line = ServerLogLine(true, 2.5, "log", "line", text);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const auto j = nlohmann::json::parse(line);
  EXPECT_EQ(j["event"], "log");
  EXPECT_EQ(j["line"], EscapeLogText(text));
  EXPECT_EQ(ServerLogLine(false, 0, "log", "line", "room 'A\nB'"), "partyrace server: room 'A\\nB'");
}

}  // namespace pr::server
