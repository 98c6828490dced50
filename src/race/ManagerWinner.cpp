/*
 * Turns reported arrivals into race points, a written record and a place on the result panel, and
 * ends the race on screen when the clock runs out. countLlegada treats remote and local characters
 * alike up to the record and the place; points and the panel are for the local player's own
 * character. The record ordenLlegada is keyed by view id, and both the duplicate check and
 * CerrarUltimos rely on it. Update works apart from the arrivals and follows the clock.
 */
#include "race/ManagerWinner.h"

#include <vector>

#include "match/GanarPuntos.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/Widgets.h"
#include "race/LeaveRoom.h"

namespace pr {

void ManagerWinner::Reflect(TypeBuilder<ManagerWinner>& t) {
  t.Field("ganador", &ManagerWinner::ganador)
      .Field("panelGanador", &ManagerWinner::panelGanador)
      .Field("textWinner", &ManagerWinner::textWinner)
      .Field("textLoser", &ManagerWinner::textLoser)
      .Field("winPuntaje", &ManagerWinner::winPuntaje)
      .Field("position", &ManagerWinner::position)
      .Field("time", &ManagerWinner::time)
      .Field("count", &ManagerWinner::count)
      .Method("CerrarUltimos", &ManagerWinner::CerrarUltimos);
}

void ManagerWinner::Validate(const ManagerWinner& c, Validation& v) {
  if (!c.panelGanador) v.Fail("panelGanador", "is not set");
  if (!c.textLoser) v.Fail("textLoser", "is not set");
  // countLlegada writes the place into this Text and switches on its parent, so both are checked
  // here.
  if (!c.textWinner) {
    v.Fail("textWinner", "is not set");
  } else {
    if (!c.textWinner->GetComponent<Text>()) v.Fail("textWinner", "has no Text");
    if (!c.textWinner->parentObject()) v.Fail("textWinner", "has no container object");
  }
  if (!c.time) v.Fail("time", "is not set");
  if (c.gameObject().name() != "ManagerObjetos")
    v.Fail("", "the characters report their arrival to an object named 'ManagerObjetos', this one is '" +
                   c.gameObject().name() + "'");
}

bool ManagerWinner::IsLocalPlayers(const SceneObject& root) const {
  // A character without a NetworkView counts as someone else's, so it earns no first-winner bonus.
  const NetworkView* view = root.GetComponent<NetworkView>();
  return view && view->owner() == Net(engine()).LocalActorNumber();
}

void ManagerWinner::Award(SceneObject& g, std::int32_t points) {
  if (GanarPuntos* award = g.GetComponent<GanarPuntos>())
    award->SavePuntos(points);
  else
    LogError("ManagerWinner: the arriving character '", g.name(), "' has no GanarPuntos; no points awarded");
}

void ManagerWinner::countLlegada(SceneObject& g) {
  const NetworkView* view = g.GetComponent<NetworkView>();
  if (!view) return LogError("ManagerWinner: the arriving character '", g.name(), "' has no NetworkView; not counted");
  if (ordenLlegada.count(view->viewID)) return;  // a character arrives once
  const bool mine = IsLocalPlayers(g);
  // Paid before the deduction grows, so an award is reduced only by earlier arrivals: with
  // winPuntaje at 100 and count starting at 0, the third to arrive gets 100 - 20 = 80.
  if (mine) Award(g, winPuntaje - count);
  count += kDeduction;
  const std::int32_t m = time ? time->GetM() : 0;
  const std::int32_t s = time ? time->GetS() : 0;
  // count already includes this arrival: the first one, with 1:05 left, is stored as "10+1/5", the
  // seconds unpadded.
  ordenLlegada[view->viewID] = std::to_string(count) + "+" + std::to_string(m) + "/" + std::to_string(s);
  // Taken for every arrival, so that the places stay right whichever contact comes first.
  const std::int32_t place = PlaceFor(g);
  if (!mine) return;
  Show(panelGanador, "panelGanador");
  if (Text* text = textWinner ? textWinner->GetComponent<Text>() : nullptr) {
    text->text = std::to_string(place);
    if (SceneObject* box = textWinner->parentObject()) box->SetActive(true);
  } else {
    LogError("ManagerWinner.textWinner: is not set or has no Text; place ", place, " not shown");
  }
}

void ManagerWinner::JugadorGanador(SceneObject& g) {
  // Only the first character is kept; a remote one takes the slot too, and then no bonus is paid
  // on this peer.
  if (ganador) return;
  ganador = &g;
  if (IsLocalPlayers(g)) Award(g, kFirstBonus);
}

void ManagerWinner::CerrarUltimos() {
  std::vector<SceneObject*> late;
  // A character without a NetworkView is passed over, having no id to look up in the record.
  for (SceneObject* o : engine().FindObjectsWithTag("Player"))
    if (const NetworkView* v = o->GetComponent<NetworkView>(); v && !ordenLlegada.count(v->viewID)) late.push_back(o);
  for (SceneObject* o : late) {
    if (!IsLocalPlayers(*o)) continue;
    if (LeaveRoom* exit = gameObject().GetComponent<LeaveRoom>())
      exit->LeaveRoomVantor(0);
    else
      LogError("ManagerWinner: no LeaveRoom on '", gameObject().name(), "'; the exit step is skipped");
  }
}

void ManagerWinner::Update() {
  if (!time) {
    if (reported_.insert("time").second) LogError("ManagerWinner.time: is not set; the race's end is not shown");
    return;
  }
  // The lobby countdown also passes through 0:00 for one tick before the race time is loaded;
  // without this return the race-over message would appear then.
  if (!time->GetFinLoby()) return;
  // The room refuses a change that changes nothing, so this sends only when a player left.
  if (Room* room = Net(engine()).CurrentRoom()) room->SetMaxPlayers(room->playerCount());
  if (time->GetM() == 0 && time->GetS() == 0) {
    Show(panelGanador, "panelGanador");
    Show(textLoser, "textLoser");
  }
}

void ManagerWinner::Show(const Ref<SceneObject>& obj, const char* field) {
  if (obj)
    obj->SetActive(true);
  else if (reported_.insert(field).second)
    LogError("ManagerWinner.", field, ": is not set");
}

}  // namespace pr
