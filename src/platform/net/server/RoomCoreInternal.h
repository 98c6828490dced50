#pragma once
// What the room core's source files share; not part of its interface.

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/net/server/RoomCore.h"

namespace pr::server::detail {

inline constexpr std::size_t kMaxNameLength = 128;  // levels and templates
// The last actor number whose view ids (actor * kViewsPerActor + n) fit an int; past it the
// numbers of players who left are reused, oldest first.
inline constexpr int kMaxActor = INT_MAX / kViewsPerActor - 1;

// What a room and a connection cost beside their payloads, for the memory budget: the
// core's records, a room's directory entry and seats, a connection's ENet slot and buffers.
inline constexpr std::size_t kRoomCost = 16 * 1024;
inline constexpr std::size_t kConnCost = 8 * 1024;

template <typename T>
void EraseValue(std::vector<T>& v, const T& x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

// Cut to at most n bytes without splitting a UTF-8 sequence.
inline std::string Bounded(std::string s, std::size_t n) {
  if (s.size() <= n) return s;
  std::size_t cut = n;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  s.resize(cut);
  return s;
}

}  // namespace pr::server::detail
