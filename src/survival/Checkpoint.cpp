/*
 * Links checkpoints to respawn points by number: a name is parsed to an index, the list is checked
 * against the scene's checkpoints, and a single entry is looked up. The lookup tests the range and
 * the entry itself, so it does not depend on the validation having run.
 */
#include "survival/Checkpoint.h"

#include <charconv>

#include "platform/core/Engine.h"
#include "platform/core/TypeInfo.h"

namespace pr {

std::optional<int> CheckpointNumber(std::string_view name) {
  int n = 0;
  const char* end = name.data() + name.size();
  auto [ptr, ec] = std::from_chars(name.data(), end, n);
  // The whole name must be consumed: "12" gives 12, while "12a" stops at the letter and is
  // refused. "-1" does parse, so the range is left to the callers.
  if (name.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return n;
}

void ValidateRespawnPoints(const Engine& engine, const std::vector<Ref<Transform>>& points, const std::string& field,
                           Validation& v) {
  if (points.empty()) v.Fail(field, "is empty; entry 0 is where a character that crossed no checkpoint comes back");
  for (std::size_t i = 0; i < points.size(); ++i)
    if (!points[i]) v.Fail(field, "entry " + std::to_string(i) + " is not set");
  engine.ForEachObject([&](SceneObject& o) {
    if (!o.CompareTag(kCheckpointTag)) return;
    const auto n = CheckpointNumber(o.name());
    if (!n)
      v.Fail(field, "checkpoint '" + o.name() + "' is not named by a decimal integer");
    else if (*n < 0 || static_cast<std::size_t>(*n) >= points.size())
      v.Fail(field, "has no entry for checkpoint " + std::to_string(*n));
  });
}

Transform* RespawnPoint(const std::vector<Ref<Transform>>& points, int n, std::string& why) {
  if (n < 0 || static_cast<std::size_t>(n) >= points.size()) {
    // The text is a fragment; PutBack puts the list's name in front of it.
    why = "has no entry " + std::to_string(n) + " (" + std::to_string(points.size()) + " entries)";
    return nullptr;
  }
  if (!points[static_cast<std::size_t>(n)]) {
    why = "entry " + std::to_string(n) + " is not set";
    return nullptr;
  }
  return points[static_cast<std::size_t>(n)].Get();
}

}  // namespace pr
