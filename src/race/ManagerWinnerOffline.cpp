#include "race/ManagerWinnerOffline.h"

#include "match/GanarPuntos.h"
#include "platform/ui/Widgets.h"

namespace pr {

void ManagerWinnerOffline::Reflect(TypeBuilder<ManagerWinnerOffline>& t) {
  t.Field("panelGanador", &ManagerWinnerOffline::panelGanador)
      .Field("winnerPanel", &ManagerWinnerOffline::winnerPanel)
      .Field("loserPanel", &ManagerWinnerOffline::loserPanel)
      .Field("textWinner", &ManagerWinnerOffline::textWinner)
      .Field("textLoser", &ManagerWinnerOffline::textLoser)
      .Field("time", &ManagerWinnerOffline::time)
      .Field("salidaX", &ManagerWinnerOffline::salidaX);
}

void ManagerWinnerOffline::Validate(const ManagerWinnerOffline& c, Validation& v) {
  const std::pair<const Ref<SceneObject>*, const char*> refs[] = {
      {&c.panelGanador, "panelGanador"}, {&c.winnerPanel, "winnerPanel"}, {&c.loserPanel, "loserPanel"},
      {&c.textWinner, "textWinner"},     {&c.textLoser, "textLoser"},     {&c.salidaX, "salidaX"}};
  for (const auto& [ref, field] : refs)
    if (!*ref) v.Fail(field, "is not set");
  if (c.textWinner) {
    if (!c.textWinner->GetComponent<Text>()) v.Fail("textWinner", "has no Text");
    if (!c.textWinner->parentObject()) v.Fail("textWinner", "has no container object");
  }
  if (!c.time) v.Fail("time", "is not set");
}

void ManagerWinnerOffline::Start() {
  winPuntaje = kWinPoints;
  position = 0;
  scScena = engine().FindObjectOfType<SeleccionDeScena>();
  if (scScena) cambiarPosiciones();
}

void ManagerWinnerOffline::Update() {
  if (!time) {
    if (reported_.insert("time").second) LogError("ManagerWinnerOffline.time: is not set; no outcome is decided");
    return;
  }
  if (!time->GetFinLoby() || ganador) return;
  // The bot roster advances the course counter when it starts; this keeps the places right
  // whichever of the two started first.
  if (scScena) cambiarPosiciones();
  if (time->GetM() == 0 && time->GetS() == 0) activarNegativo();
  // Several arrivals in one frame can carry the count past the last qualifying place.
  if (position >= posiciones && scScena) activarNegativo();
}

void ManagerWinnerOffline::cambiarPosiciones() {
  switch (scScena->getContadorDeMapas()) {
    case 0:
    case 1: posiciones = 5; break;
    case 2: posiciones = 4; break;
    case 3: posiciones = 3; break;
    default: break;
  }
}

void ManagerWinnerOffline::numerollegada(SceneObject& g) {
  if (!g.CompareTag("Player") || ganador) return;
  // Once the eliminated outcome is shown it stands: a late arrival earns nothing.
  if (eliminado_) return;
  const std::int32_t place = PlaceFor(g);
  // An arrival from a place past the qualifying ones (several characters reached the
  // finish in the same frame) is out, even before the per-frame check has seen it.
  if (scScena && posiciones > 0 && place > posiciones) {
    activarNegativo();
    return;
  }
  if (GanarPuntos* award = g.GetComponent<GanarPuntos>())
    award->SavePuntos(winPuntaje - count);
  else
    LogError("ManagerWinnerOffline: the arriving player '", g.name(), "' has no GanarPuntos; no points awarded");
  count += kDeduction;
  Show(panelGanador, true, "panelGanador");
  Show(winnerPanel, true, "winnerPanel");
  if (Text* text = textWinner ? textWinner->GetComponent<Text>() : nullptr) {
    text->text = std::to_string(place);
    if (SceneObject* box = textWinner->parentObject()) box->SetActive(true);
  } else {
    LogError("ManagerWinnerOffline.textWinner: is not set or has no Text; place ", place, " not shown");
  }
  Show(salidaX, false, "salidaX");
  ganador = true;
}

void ManagerWinnerOffline::activarNegativo() {
  eliminado_ = true;
  Show(panelGanador, true, "panelGanador");
  Show(loserPanel, true, "loserPanel");
  Show(textLoser, true, "textLoser");
  Show(salidaX, false, "salidaX");
}

void ManagerWinnerOffline::Show(const Ref<SceneObject>& obj, bool active, const char* field) {
  if (obj)
    obj->SetActive(active);
  else if (reported_.insert(field).second)  // the eliminated outcome repeats every frame
    LogError("ManagerWinnerOffline.", field, ": is not set");
}

}  // namespace pr
