// What a Redis server says of its own load (INFO): commands taken and CPU used, so a run
// behind a shared directory reports the directory's cost beside the room servers'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pr::load {

struct RedisLoad {
  std::uint64_t commands = 0;  // total_commands_processed
  double cpuSeconds = 0;       // used_cpu_user + used_cpu_sys of the Redis process
};

// Asks the Redis at `url` (redis://HOST:PORT[/DB]) for INFO; nothing (and `error`) when
// it cannot be reached or does not answer within a second.
std::optional<RedisLoad> QueryRedisLoad(const std::string& url, std::string& error);

}  // namespace pr::load
