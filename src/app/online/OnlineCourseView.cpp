/*
 * Copies what the course's result objects currently show into a plain snapshot, which OnlineDriver
 * takes on each course step; the field of an absent object stays at its default, so `found` has to
 * be checked before the rest means anything.
 */
#include "app/online/OnlineCourseView.h"

#include <charconv>

#include "platform/core/Component.h"
#include "platform/ui/Widgets.h"

#include "race/ControllerWiner.h"
#include "race/ManagerWinner.h"
#include "race/TimePlay.h"

namespace pr {

OnlineCourseView ReadOnlineCourse(Engine& engine) {
  OnlineCourseView v;
  SceneObject* holder = engine.FindObject("ManagerObjetos");
  ManagerWinner* m = holder ? holder->GetComponent<ManagerWinner>() : nullptr;
  if (!m) return v;
  v.found = true;
  if (m->time) {
    v.raceOn = m->time->GetFinLoby();
    v.clock = m->time->GetTimeActual();
  }
  v.winPoints = m->winPuntaje;
  const bool panel = m->panelGanador && m->panelGanador->activeInHierarchy();
  if (panel && m->textWinner && m->textWinner->activeInHierarchy()) {
    if (const Text* t = m->textWinner->GetComponent<Text>()) {
      // The panel text has to begin with a positive number: "3" gives place 3, while empty text
      // fails to parse and leaves `arrived` false.
      int place = 0;
      const auto r = std::from_chars(t->text.data(), t->text.data() + t->text.size(), place);
      if (r.ec == std::errc() && place > 0) {
        v.arrived = true;
        v.place = place;
      }
    }
  }
  v.raceOver = panel && m->textLoser && m->textLoser->activeInHierarchy();
  if (panel) v.resultControl = m->panelGanador->GetComponentInChildren<Button>();
  if (const ControllerWiner* c = engine.FindObjectOfType<ControllerWiner>())
    if (c->cantJugadoresVivos) v.alive = c->cantJugadoresVivos->text;
  return v;
}

}  // namespace pr
