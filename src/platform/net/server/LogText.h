#pragma once
// The server's log lines. Room, method, level, template and nick names come from peers, so
// every line is escaped before it is written: a peer can neither forge a line (newline, ESC)
// nor hand the JSON writer bytes that are not UTF-8.
#include <string>
#include <string_view>

namespace pr::server {

// Printable UTF-8 as it is; control characters (C0, DEL, C1), bytes that are not valid UTF-8
// and the backslash as escapes: "\n", "\t", "\r", "\\", "\xNN" (one per byte), "\u{NNNN}"
// (a C1 control, a surrogate or a noncharacter written as UTF-8).
std::string EscapeLogText(std::string_view text);

// One line of the server's log, without the newline: plain "partyrace server: TEXT", or JSON
// {"t":SECONDS,"event":EVENT,KEY:TEXT}. The text is escaped first.
std::string ServerLogLine(bool json, double seconds, std::string_view event, std::string_view key,
                          std::string_view text);

}  // namespace pr::server
