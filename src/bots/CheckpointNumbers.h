#pragma once
// Checkpoints are trigger objects tagged "CheckPoint" and named by their decimal number.
#include <optional>
#include <string_view>
#include <vector>

namespace pr {

class Engine;

// The number a checkpoint's name stands for; empty when the name is not a decimal integer.
std::optional<int> ParseCheckpointNumber(std::string_view name);
// The numbers of every checkpoint of the scene, active or not, in engine order.
std::vector<int> CheckpointNumbers(const Engine& engine);

}  // namespace pr
