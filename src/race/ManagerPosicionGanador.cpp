/*
 * Builds the podium from the arrival record kept by SeleccionDeScena. Start finds that record,
 * PosicionPersonajes picks out the player among places 1 to 3, and the other two places go to the
 * two bot holders through PosicionBots and FillBot. Each record entry is a name and an id joined
 * by a comma, with id -1 for the player. If the player is not among the three, nothing is moved or
 * hidden. CargarPedestal later resets the record and loads the next scene.
 */
#include "race/ManagerPosicionGanador.h"

#include <charconv>

#include "platform/character/Locomotion.h"
#include "platform/ui/Widgets.h"

namespace pr {

const std::map<int, std::string> ManagerPosicionGanador::kEmpty;

namespace {

// Accepts the text only when all of it is a number that fits an int: "12" passes, while "", "12x"
// and " 12" fail.
bool ParseId(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace

void ManagerPosicionGanador::Reflect(TypeBuilder<ManagerPosicionGanador>& t) {
  t.Field("bots", &ManagerPosicionGanador::bots)
      .Field("jugador", &ManagerPosicionGanador::jugador)
      .Field("spawnPosicion1", &ManagerPosicionGanador::spawnPosicion1)
      .Field("spawnPosicion2", &ManagerPosicionGanador::spawnPosicion2)
      .Field("spawnPosicion3", &ManagerPosicionGanador::spawnPosicion3)
      .Field("coronaA", &ManagerPosicionGanador::coronaA)
      .Field("coronaB", &ManagerPosicionGanador::coronaB)
      .Method("CargarPedestal", &ManagerPosicionGanador::CargarPedestal);
}

void ManagerPosicionGanador::Validate(const ManagerPosicionGanador& c, Validation& v) {
  if (c.bots.size() < 2) v.Fail("bots", "needs 2 bot holders, has " + std::to_string(c.bots.size()));
  // Checks each holder's first child as well, because FillBot dresses and moves that child, not
  // the holder.
  for (std::size_t i = 0; i < c.bots.size(); ++i) {
    if (!c.bots[i])
      v.Fail("bots", "entry " + std::to_string(i) + " is not set");
    else if (!c.bots[i]->ChildAt(0))
      v.Fail("bots", "entry " + std::to_string(i) + " has no bot character as its first child");
  }
  if (!c.jugador) v.Fail("jugador", "is not set");
  if (!c.spawnPosicion1) v.Fail("spawnPosicion1", "is not set");
  if (!c.spawnPosicion2) v.Fail("spawnPosicion2", "is not set");
  if (!c.spawnPosicion3) v.Fail("spawnPosicion3", "is not set");
  if (!c.coronaA) v.Fail("coronaA", "is not set");
  if (!c.coronaB) v.Fail("coronaB", "is not set");
}

ManagerPosicionGanador::Entry ManagerPosicionGanador::Split(const std::string& value) {
  // Searches from the end because a name may itself contain commas: "Ana,Luz,-1" gives the name
  // "Ana,Luz" and the id "-1". Without a comma the id stays empty, which FillBot later refuses as
  // a bot.
  const std::size_t comma = value.rfind(',');
  if (comma == std::string::npos) return {value, {}};
  return {value.substr(0, comma), value.substr(comma + 1)};
}

void ManagerPosicionGanador::Start() {
  scScena = engine().FindObjectOfType<SeleccionDeScena>();
  if (!scScena) {
    LogError("ManagerPosicionGanador: no SeleccionDeScena in the scene; nobody is placed");
    return;
  }
  // A pointer into the SeleccionDeScena object, not a copy, so it must be set before EntryAt is
  // used and is good only while that object lives.
  posicionYPersonaje = &scScena->posicionYPersonaje;
  PosicionPersonajes();
}

std::optional<ManagerPosicionGanador::Entry> ManagerPosicionGanador::EntryAt(int place) const {
  auto it = posicionYPersonaje->find(place);
  if (it == posicionYPersonaje->end()) return std::nullopt;
  return Split(it->second);
}

void ManagerPosicionGanador::PosicionPersonajes() {
  const std::optional<Entry> e1 = EntryAt(1);
  if (!e1) return;  // nobody finished the last course
  std::optional<Entry> e2, e3;
  if (posicionYPersonaje->count(2)) {
    Log("movimiento 2");
    e2 = EntryAt(2);
  }
  if (posicionYPersonaje->count(3)) {
    Log("movimiento 3");
    e3 = EntryAt(3);
  }
  auto isPlayer = [](const std::optional<Entry>& e) { return e && e->id == "-1"; };

  // These point at e1, e2 and e3 or at the spawn fields, so they are good only within this call.
  // With "Leo,4" first, "Ana,-1" second and no third, the player takes spot 2, holder 0 takes Leo
  // on spot 1, and holder 1 gets an empty entry and is hidden.
  const Entry* player = nullptr;
  const Ref<Transform>* spot = nullptr;
  const std::optional<Entry>*botA = nullptr, *botB = nullptr;
  const Ref<Transform>*spotA = nullptr, *spotB = nullptr;
  int placeA = 0, placeB = 0;
  // The best place wins if several entries carry id -1; the others are passed on as bots and
  // FillBot hides them.
  if (isPlayer(e1)) {
    Log("movimiento 1.1");
    player = &*e1, spot = &spawnPosicion1;
    botA = &e2, spotA = &spawnPosicion2, placeA = 2;
    botB = &e3, spotB = &spawnPosicion3, placeB = 3;
  } else if (isPlayer(e2)) {
    Log("movimiento 2.1");
    player = &*e2, spot = &spawnPosicion2;
    botA = &e1, spotA = &spawnPosicion1, placeA = 1;
    botB = &e3, spotB = &spawnPosicion3, placeB = 3;
  } else if (isPlayer(e3)) {
    Log("movimiento 3.1");
    player = &*e3, spot = &spawnPosicion3;
    botA = &e1, spotA = &spawnPosicion1, placeA = 1;
    botB = &e2, spotB = &spawnPosicion2, placeB = 2;
  } else {
    return;  // the player is not on the podium: the scene stays as built
  }

  if (jugador) {
    SceneObject* label = jugador->FindChild("nombre");
    if (TextMesh* text = label ? label->GetComponent<TextMesh>() : nullptr)
      text->text = player->name;
    else
      LogError("ManagerPosicionGanador.jugador: has no \"nombre\" label");
    Place(*jugador, *spot, "jugador");
  } else {
    LogError("ManagerPosicionGanador.jugador: is not set");
  }
  PosicionBots(placeA, placeB, *spotA, *spotB, *botA, *botB);
}

void ManagerPosicionGanador::PosicionBots(std::int32_t, std::int32_t, const Ref<Transform>& spawnA,
                                          const Ref<Transform>& spawnB, const std::optional<Entry>& nombreA,
                                          const std::optional<Entry>& nombreB) {
  // A crown belongs to a holder, not to a place: coronaA follows holder 0 whether that bot came
  // first or second.
  FillBot(0, spawnA, nombreA, coronaA);
  FillBot(1, spawnB, nombreB, coronaB);
}

void ManagerPosicionGanador::HideBot(std::size_t k, const Ref<SceneObject>& corona) {
  if (k < bots.size() && bots[k]) bots[k]->SetActive(false);
  if (corona) corona->SetActive(false);
}

void ManagerPosicionGanador::FillBot(std::size_t k, const Ref<Transform>& spawn, const std::optional<Entry>& entry,
                                     const Ref<SceneObject>& corona) {
  // Nobody arrived in this place, so the holder and its crown are switched off without an error.
  if (!entry) {
    HideBot(k, corona);
    return;
  }
  SceneObject* c = k < bots.size() && bots[k] ? bots[k]->ChildAt(0) : nullptr;
  if (!c) {
    LogError("ManagerPosicionGanador.bots: entry ", k, " has no bot character");
    return;
  }
  // Only a bot id that numSkinIA covers can be dressed; anything else (a second player
  // entry, a broken record) hides the entry rather than guessing a look.
  int b = 0;
  // The sign is tested before the cast, since -1 as an unsigned index would be huge. With 5 looks
  // the ids 0 to 4 pass; 5, -1 and an empty id are hidden. This check also guards the index into
  // numSkinIA below.
  if (!ParseId(entry->id, b) || b < 0 || static_cast<std::size_t>(b) >= scScena->numSkinIA.size()) {
    LogError("ManagerPosicionGanador: arrival '", entry->name, "' has no bot id with a look (id '", entry->id,
             "'); bot entry ", k, " hidden");
    HideBot(k, corona);
    return;
  }
  if (SceneObject* label = c->FindChild("nombre"); TextMesh* text = label ? label->GetComponent<TextMesh>() : nullptr)
    text->text = entry->name;
  else
    LogError("ManagerPosicionGanador.bots: the bot of entry ", k, " has no \"nombre\" label");
  // The look is a child index of the bot character: if numSkinIA[4] is 2, its third child is
  // switched on. A negative look never reaches ChildAt, and other children keep the state they
  // had.
  const std::int32_t s = scScena->numSkinIA[static_cast<std::size_t>(b)];
  if (SceneObject* skin = s >= 0 ? c->ChildAt(static_cast<std::size_t>(s)) : nullptr)
    skin->SetActive(true);
  else
    LogError("ManagerPosicionGanador.bots: the bot of entry ", k, " has no skin ", s);
  Place(*c, spawn, "bots");
}

// Both the player and the bots are moved here; without a spot the character stays where the scene
// put it.
void ManagerPosicionGanador::Place(SceneObject& character, const Ref<Transform>& spot, std::string_view what) {
  if (!spot) {
    LogError("ManagerPosicionGanador: no podium spot set for ", what);
    return;
  }
  // Through the character's controller when it has one, so its motion starts afresh there.
  if (Locomotion* locomotion = character.GetComponent<Locomotion>())
    locomotion->SetPositionAndRotation(spot->position(), spot->rotation());
  else
    character.transform().SetPositionAndRotation(spot->position(), spot->rotation());
}

void ManagerPosicionGanador::CargarPedestal() {
  // The arrival record is reset before the next scene is requested; if there is none, the error is
  // logged and the scene still loads.
  if (scScena)
    scScena->reinicio();
  else
    LogError("ManagerPosicionGanador: no SeleccionDeScena to reset");
  engine().LoadScene("InicioPedestal2");
}

}  // namespace pr
