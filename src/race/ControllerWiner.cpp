#include "race/ControllerWiner.h"

#include <algorithm>

#include "bots/ManagerBotsOnline.h"
#include "bots/NetworkBot.h"
#include "platform/character/Health.h"
#include "platform/net/Network.h"

namespace pr {

void ControllerWiner::Start() {
  if (const Room* room = Net(engine()).CurrentRoom()) MaxPlayers = room->maxPlayers();
  // The course's bot rigs are fixed; each frame only asks whether they race and live.
  if (const ManagerBotsOnline* roster = engine().FindObjectOfType<ManagerBotsOnline>())
    for (const Ref<SceneObject>& r : roster->bots)
      if (SceneObject* o = r.Get(); o && o->GetComponent<NetworkBot>())
        bots_.push_back({o->GetComponent<NetworkBot>(), o->GetComponent<Health>()});
}

// The characters themselves: a player's collider below its root carries the tag too, and
// would count each player twice.
void ControllerWiner::TakeAll() {
  jugadores.clear();
  for (SceneObject* o : engine().FindObjectsWithTag("Player"))
    if (o->GetComponent<Health>()) jugadores.emplace_back(o);
}

// The room's bots race too: a player counting who is left counts them as well.
int ControllerWiner::BotsAlive() const {
  int n = 0;
  for (const BotRig& r : bots_) {
    const NetworkBot* b = r.bot.Get();
    const Health* h = r.health.Get();
    if (b && b->entered() && (!h || h->IsAlive())) ++n;
  }
  return n;
}

void ControllerWiner::Update() {
  if (!timer) {
    if (!reportedNoTimer_) LogError("ControllerWiner.timer: is not set; every player counts as alive");
    reportedNoTimer_ = true;
  }
  if (!timer || !timer->GetFinLoby()) {
    TakeAll();
  } else {
    // A character whose player left the room is gone: it is dropped before its health is asked.
    std::erase_if(jugadores, [](const Ref<SceneObject>& r) {
      const SceneObject* o = r.Get();
      if (!o) return true;
      const Health* h = o->GetComponent<Health>();
      return !h || !h->IsAlive();
    });
    const Room* room = Net(engine()).CurrentRoom();
    if (room && room->playerCount() < static_cast<int>(jugadores.size())) TakeAll();
  }
  cantJugadores = static_cast<std::int32_t>(jugadores.size()) + BotsAlive();
  if (timer && timer->GetFinLoby() && cantJugadores == 1) Log("Eres el ganador");
  if (cantJugadoresVivos)
    cantJugadoresVivos->text = std::to_string(cantJugadores) + "/" + std::to_string(MaxPlayers);
}

}  // namespace pr
