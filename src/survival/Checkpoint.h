#pragma once
// Checkpoints are trigger objects tagged "CheckPoint" and named by their decimal number;
// that number indexes the course's respawn point lists (entry 0: no checkpoint crossed yet).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Ref.h"

namespace pr {

class Engine;
class Transform;
class Validation;

inline constexpr std::string_view kCheckpointTag = "CheckPoint";
inline constexpr std::string_view kFinishTag = "winner";

// The number a checkpoint's name stands for; empty when the name is not a decimal integer.
std::optional<int> CheckpointNumber(std::string_view name);

// Checks a respawn point list against the scene's checkpoints: the list needs entry 0, no
// empty entries, and an entry for every checkpoint number; every checkpoint name must be a
// decimal integer. Faults go to `field`.
void ValidateRespawnPoints(const Engine& engine, const std::vector<Ref<Transform>>& points, const std::string& field,
                           Validation& v);

// The entry `n` of a respawn list, or nullptr (with `why` set) when the list has none.
Transform* RespawnPoint(const std::vector<Ref<Transform>>& points, int n, std::string& why);

}  // namespace pr
