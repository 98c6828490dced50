#include "race/ControllerWiner.h"

#include <algorithm>

#include "bots/NetworkBot.h"
#include "platform/character/Health.h"
#include "platform/net/Network.h"

namespace pr {

void ControllerWiner::Start() {
  if (const Room* room = Net(engine()).CurrentRoom()) MaxPlayers = room->maxPlayers();
}

// The characters themselves: a player's collider below its root carries the tag too, and
// would count each player twice. The room's bots race too, so they count as well.
void ControllerWiner::TakeAll() {
  jugadores.clear();
  for (SceneObject* o : engine().FindObjectsWithTag("Player"))
    if (o->GetComponent<Health>()) jugadores.emplace_back(o);
  for (NetworkBot* b : engine().FindObjectsOfType<NetworkBot>())
    if (b->entered() && b->gameObject().GetComponent<Health>()) jugadores.emplace_back(&b->gameObject());
}

int ControllerWiner::PlayerCharacters() const {
  int n = 0;
  for (const Ref<SceneObject>& r : jugadores)
    if (const SceneObject* o = r.Get(); o && !o->GetComponent<NetworkBot>()) ++n;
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
    if (room && room->playerCount() < PlayerCharacters()) TakeAll();
  }
  cantJugadores = static_cast<std::int32_t>(jugadores.size());
  if (timer && timer->GetFinLoby() && cantJugadores == 1) Log("Eres el ganador");
  if (cantJugadoresVivos)
    cantJugadoresVivos->text = std::to_string(cantJugadores) + "/" + std::to_string(MaxPlayers);
}

}  // namespace pr
