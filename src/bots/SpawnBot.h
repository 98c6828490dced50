#pragma once
// A bot's respawn points, indexed by checkpoint number, and the operation that puts the
// bot back on the course when its route runner asks for it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace pr {

class SpawnBot : public Component {
 public:
  static constexpr std::string_view kTypeName = "SpawnBot";
  static void Reflect(TypeBuilder<SpawnBot>& t) {
    t.Field("pointSpawns", &SpawnBot::pointSpawns)
        .Field("Ia", &SpawnBot::Ia)
        .Field("indexIa", &SpawnBot::indexIa)
        .Method("RespawnIA", &SpawnBot::RespawnIA);
  }
  static void Validate(const SpawnBot& c, Validation& v);

  std::vector<Ref<Transform>> pointSpawns;  // entry c: where a bot that last passed checkpoint c comes back
  Ref<SceneObject> Ia;                      // the bot this component moves
  std::int32_t indexIa = 0;                 // entry to use, set by the route runner before each respawn
  bool stop = false;                        // cleared on every respawn; set while a respawn cannot be done

  // Places the bot at entry `indexIa` (rotation kept), activates it and releases its agent.
  // When that cannot be done the bot is left where it is, `stop` is set and the fault logged.
  void RespawnIA();
};

}  // namespace pr
