#pragma once
// The profile's keys in the persistent store.
#include <string>
#include <string_view>

namespace pr {

inline constexpr std::string_view kKeyScore = "Score";                            // coins + 1 per match
inline constexpr std::string_view kKeyScorePartidaGanada = "ScorePartidaGanada";  // race points, the shop balance
inline constexpr std::string_view kKeyNamePlayer = "NamePlayer";
inline constexpr std::string_view kKeyCharacterSelected = "CharacterSelected";

// "vs" + the character index in decimal: 1 once that character has been bought.
inline std::string OwnedCharacterKey(int index) { return "vs" + std::to_string(index); }

}  // namespace pr
