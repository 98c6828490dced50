#pragma once
// The bots of an online course. When the lobby ends (the room closes), the room's master
// tops the race up with bots: as many as the room's setting asks (by default enough for
// `kCharacters` characters in all), no more than the course has. Each gets a look and a
// name drawn from the roster and is entered on every peer through its NetworkBot. Bots are
// never room players: they change neither the room's size nor its maximum.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "race/TimePlay.h"

namespace pr {

class ManagerBotsOnline : public Component {
 public:
  static constexpr std::string_view kTypeName = "ManagerBotsOnline";
  static void Reflect(TypeBuilder<ManagerBotsOnline>& t) {
    t.Field("bots", &ManagerBotsOnline::bots)
        .Field("nombresIA", &ManagerBotsOnline::nombresIA)
        .Field("time", &ManagerBotsOnline::time)
        .Method("EntrarBots", &ManagerBotsOnline::EntrarBots);
  }
  static void Validate(const ManagerBotsOnline& c, Validation& v);

  static constexpr int kCharacters = 8;  // a room's default fill: players and bots together
  static constexpr int kLookCount = 10;  // look numbers 0..9 of a bot rig

  std::vector<Ref<SceneObject>> bots;  // the course's bot rigs, each with a NetworkBot, inactive
  std::vector<std::string> nombresIA;  // the name pool; every bot of a race gets another
  Ref<TimePlay> time;                  // the online clock: its lobby's end enters the bots

  void Update() override;

  // How many bots the master enters into a room with `players` players whose bot setting
  // is `setting` (negative: fill up to kCharacters), on a course with `slots` bot rigs.
  static int BotCount(int setting, int players, int slots);
  // Enters the bots this room asks for (on the master; other peers get them from it).
  void EntrarBots();

 private:
  bool done_ = false;
};

}  // namespace pr
