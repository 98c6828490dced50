#pragma once
// The alive counter of an online course: how many characters are still alive, players and
// the room's bots (everyone still racing), out of the room's size when the counter started
// ("3/6").
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/ui/Widgets.h"
#include "race/TimePlay.h"

namespace pr {

class Health;
class NetworkBot;

class ControllerWiner : public Component {
 public:
  static constexpr std::string_view kTypeName = "ControllerWiner";
  static void Reflect(TypeBuilder<ControllerWiner>& t) {
    t.Field("cantJugadoresVivos", &ControllerWiner::cantJugadoresVivos)
        .Field("timer", &ControllerWiner::timer)
        .Field("cantJugadores", &ControllerWiner::cantJugadores)
        .Field("MaxPlayers", &ControllerWiner::MaxPlayers);
  }
  static void Validate(const ControllerWiner& c, Validation& v) {
    if (!c.cantJugadoresVivos) v.Fail("cantJugadoresVivos", "is not set");
    if (!c.timer) v.Fail("timer", "is not set");
  }

  Ref<Text> cantJugadoresVivos;
  Ref<TimePlay> timer;
  std::int32_t cantJugadores = 0;
  std::int32_t MaxPlayers = 0;
  std::vector<Ref<SceneObject>> jugadores;

  void Start() override;
  void Update() override;

 private:
  void TakeAll();
  int BotsAlive() const;
  bool reportedNoTimer_ = false;
  struct BotRig {
    Ref<NetworkBot> bot;
    Ref<Health> health;
  };
  std::vector<BotRig> bots_;  // the course's bots, when it has them
};

}  // namespace pr
