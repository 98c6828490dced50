/*
 * Reads checkpoint names as numbers and collects those of the tagged objects, leaving out names
 * that do not parse.
 */
#include "bots/CheckpointNumbers.h"

#include <charconv>

#include "platform/core/Engine.h"

namespace pr {

std::optional<int> ParseCheckpointNumber(std::string_view name) {
  int n = 0;
  const char* end = name.data() + name.size();
  auto [ptr, ec] = std::from_chars(name.data(), end, n);
  // The whole name must be consumed: "12" gives 12, while "12a" or an overflowing number gives
  // nothing.
  if (name.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return n;
}

std::vector<int> CheckpointNumbers(const Engine& engine) {
  std::vector<int> out;
  engine.ForEachObject([&](SceneObject& o) {
    if (!o.CompareTag("CheckPoint")) return;
    if (auto n = ParseCheckpointNumber(o.name())) out.push_back(*n);
  });
  return out;
}

}  // namespace pr
