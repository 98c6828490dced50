/*
 * Turns a contact with the line into one recorded arrival per character root. Offline, Llegada
 * takes the place from the manager and goes straight on to Record; online it only reports the
 * root, and Record runs once Placed brings the place. Both paths set posicion before Record, which
 * reads it, and both skip roots already in lleguoLista, which Record fills.
 */
#include "race/Contador.h"

#include "bots/SkinsIA.h"
#include "match/SeleccionDeScena.h"
#include "platform/physics/Collider.h"

namespace pr {

void Contador::Validate(const Contador& c, Validation& v) {
  if (c.online && !c.scManagerWinner) v.Fail("scManagerWinner", "is not set");
  if (!c.online && !c.scManagerWinnerOffline) v.Fail("scManagerWinnerOffline", "is not set");
  if (!c.posiciones) v.Fail("posiciones", "is not set");
}

void Contador::OnTriggerEnter(Collider& other) { Llegada(other.gameObject()); }

bool Contador::Counted(const SceneObject& root) const {
  for (const auto& r : lleguoLista)
    if (r.Get() == &root) return true;
  return false;
}

void Contador::Llegada(SceneObject& entering) {
  // The collider that touches the line sits two levels below the character's root.
  SceneObject* parent = entering.parentObject();
  SceneObject* root = parent ? parent->parentObject() : nullptr;
  if (!root) {
    LogError("Contador: '", entering.Path(), "' entered the finish line but has no character root two levels up");
    return;
  }
  if (Counted(*root)) return;
  if (online) {
    if (!scManagerWinner) {
      LogError("Contador.scManagerWinner: is not set; '", root->name(), "' not counted");
      return;
    }
    // Nothing is marked here: until Placed records the root, a further contact passes Counted and
    // reports it again.
    scManagerWinner->countLlegadaPublic(*root);
    return;
  }
  if (!scManagerWinnerOffline) {
    LogError("Contador.scManagerWinnerOffline: is not set; '", root->name(), "' not counted");
    return;
  }
  const bool isPlayer = entering.CompareTag("Player");
  ManagerWinnerOffline& manager = *scManagerWinnerOffline;
  posicion = manager.PlaceFor(*root);
  if (!isPlayer) manager.count += ManagerWinnerOffline::kDeduction;
  Record(*root, isPlayer);
}

void Contador::Placed(SceneObject& root, std::int32_t place) {
  if (Counted(root)) return;
  posicion = place;
  Record(root, root.CompareTag("Player"));
}

void Contador::Record(SceneObject& root, bool isPlayer) {
  SeleccionDeScena* record = engine().FindObjectOfType<SeleccionDeScena>();
  if (record && record->getContadorDeMapas() == kRecordedCourse) {
    const std::string name = DisplayNameOf(*this, root);
    if (isPlayer) {
      // Entries are "name,id" keyed by place, with -1 as the player's id; a bot shown as Ana with
      // IdBot 4 in place 2 is stored as "Ana,4" under 2.
      record->posicionYPersonaje[posicion] = name + ",-1";
    } else if (const SkinsIA* bot = root.GetComponent<SkinsIA>()) {
      record->posicionYPersonaje[posicion] = name + "," + std::to_string(bot->IdBot);
    } else {
      LogError("Contador: bot '", root.name(), "' has no SkinsIA; place ", posicion, " not recorded for the podium");
    }
  }
  // Reached even when no podium entry was written or the table is not set, so a later contact by
  // the same root is still ignored.
  lleguoLista.emplace_back(root);
  if (posiciones)
    posiciones->agregarJugador(root, posicion);
  else
    LogError("Contador.posiciones: is not set; no row for place ", posicion);
}

}  // namespace pr
