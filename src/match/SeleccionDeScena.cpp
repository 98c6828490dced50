/*
 * Carries a match from course to course: every GoScene call either draws and loads one more course
 * or, once enough were played, adds the match point and loads the podium. The first call of a
 * match also draws the bots through SkinsIA and makes the object outlive scene loads.
 * yaSeleccionados and nombresGuardaPartida hold what is already drawn, and the draws repeat until
 * they hit something new. Each such loop therefore relies on a HasUndrawn check made just before
 * it. reinicio has to run between two matches.
 */
#include "match/SeleccionDeScena.h"

#include <algorithm>
#include <set>

#include "match/DatosLocales.h"
#include "match/ProfileKeys.h"
#include "platform/store/Prefs.h"

namespace pr {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Counts the different names among the first `limit` entries, or in the whole list when it is
// shorter: "a", "b", "a" with limit 10 gives 2.
std::size_t DistinctNames(const std::vector<std::string>& list, std::size_t limit) {
  std::set<std::string> seen(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(limit, list.size())));
  return seen.size();
}

}  // namespace

void SeleccionDeScena::Reflect(TypeBuilder<SeleccionDeScena>& t) {
  t.Field("seleccionSceneOnline", &SeleccionDeScena::seleccionSceneOnline)
      .Field("seleccionScenaOffline", &SeleccionDeScena::seleccionScenaOffline)
      .Field("numSkinIA", &SeleccionDeScena::numSkinIA)
      .Field("nombresIA", &SeleccionDeScena::nombresIA)
      .Field("nombresGuardaPartida", &SeleccionDeScena::nombresGuardaPartida)
      .Field("yaSeleccionados", &SeleccionDeScena::yaSeleccionados)
      .Field("countMapas", &SeleccionDeScena::countMapas)
      .Field("CantMapas", &SeleccionDeScena::CantMapas)
      .Field("existeENtodasPaster", &SeleccionDeScena::existeENtodasPaster)
      .Field("countMapaActual", &SeleccionDeScena::countMapaActual)
      .Field("posicionYPersonaje", &SeleccionDeScena::posicionYPersonaje)
      .Field("cambioSkin", &SeleccionDeScena::cambioSkin)
      .Method("GoScene", &SeleccionDeScena::GoScene)
      .Method("SkinsIA", &SeleccionDeScena::SkinsIA)
      .Method("reinicio", &SeleccionDeScena::reinicio)
      .Method("CargarPedestal", &SeleccionDeScena::CargarPedestal)
      .Method("setCotadorDeMapas", &SeleccionDeScena::setCotadorDeMapas);
}

void SeleccionDeScena::Validate(const SeleccionDeScena& c, Validation& v) {
  const std::size_t courses = DistinctNames(c.seleccionScenaOffline, c.seleccionScenaOffline.size());
  // GoScene skips names already played, so duplicates can't count towards the match length.
  // Testing for a positive CantMapas first also keeps a negative one from turning huge in the
  // unsigned cast.
  if (c.CantMapas > 0 && courses < static_cast<std::size_t>(c.CantMapas))
    v.Fail("seleccionScenaOffline", "needs at least " + std::to_string(c.CantMapas) +
                                        " different course names for a match, has " + std::to_string(courses));
  for (std::size_t i = 0; i < c.seleccionScenaOffline.size(); ++i) {
    if (c.seleccionScenaOffline[i].empty())
      v.Fail("seleccionScenaOffline", "entry " + std::to_string(i) + " is empty");
    else
      v.NeedScene("seleccionScenaOffline", c.seleccionScenaOffline[i]);
  }
  if (c.numSkinIA.size() < static_cast<std::size_t>(kBots))
    v.Fail("numSkinIA", "needs at least " + std::to_string(kBots) + " entries, has " + std::to_string(c.numSkinIA.size()));
  if (c.nombresIA.size() < static_cast<std::size_t>(kNamePool))
    v.Fail("nombresIA", "needs at least " + std::to_string(kNamePool) + " entries, has " + std::to_string(c.nombresIA.size()));
  // SkinsIA needs a different name per bot but draws from the first slots only, so entries after
  // those can't make up for duplicates among them.
  const std::size_t names = DistinctNames(c.nombresIA, kNamePool);
  if (names < static_cast<std::size_t>(kBots))
    v.Fail("nombresIA", "entries 0 to " + std::to_string(kNamePool - 1) + " need at least " + std::to_string(kBots) +
                            " different names, have " + std::to_string(names));
}

void SeleccionDeScena::Awake() {
  for (SeleccionDeScena* other : engine().FindObjectsOfType<SeleccionDeScena>()) {
    // Only a record already marked to outlive loads makes this one step aside; an unmarked copy is
    // ignored.
    if (other == this || !other->gameObject().survivesLoads()) continue;
    Log("SeleccionDeScena: a match record already survives; the copy in '", engine().sceneName(),
        "' removes itself");
    gameObject().SetActive(false);  // out of every lookup at once; gone at the end of the frame
    engine().Destroy(gameObject());
    return;
  }
}

void SeleccionDeScena::GoScene() {
  // Looks and names stay the same for all courses of a match, because only reinicio clears this
  // flag.
  if (!cambioSkin) {
    SkinsIA();
    cambioSkin = true;
  }
  if (!existeENtodasPaster) {
    gameObject().DontDestroyOnLoad();
    existeENtodasPaster = true;
  }
  // With CantMapas at 3, the first three calls raise countMapas to 1, 2 and 3 and load a course
  // each. The fourth finds 3 < 3 false and goes to the podium, as do later calls until reinicio.
  if (countMapas < CantMapas) {
    // A list without a course left to draw would make the redraw below spin for ever.
    if (!HasUndrawnCourse()) {
      LogError("SeleccionDeScena.seleccionScenaOffline: no course left to draw (", seleccionScenaOffline.size(),
               " names, ", yaSeleccionados.size(), " already played, match of ", CantMapas, ")");
      return;
    }
    std::string name = seleccionScenaJuegosOffline();
    while (Contains(yaSeleccionados, name)) name = seleccionScenaJuegosOffline();
    // Recorded before the load so that the next call, made from another scene, knows this course
    // is used up.
    yaSeleccionados.push_back(name);
    ++countMapas;
    engine().LoadScene(name);
  } else {
    // The store itself, not the cache; the cache follows so that nothing later undoes it.
    DatosLocales::AddScore(engine(), 1);
    engine().LoadScene("PedestalWinner");
  }
}

std::string SeleccionDeScena::Draw(const std::vector<std::string>& names) {
  Log(yaSeleccionados.size());
  if (names.empty()) {
    LogError("SeleccionDeScena: the course list is empty");
    return {};
  }
  // Range leaves out its upper bound, so the size fits as the limit: 5 names give indexes 0 to 4.
  return names[static_cast<std::size_t>(engine().random().Range(0, static_cast<int>(names.size())))];
}

std::string SeleccionDeScena::seleccionScenaJuegosOffline() { return Draw(seleccionScenaOffline); }

std::string SeleccionDeScena::seleccionSceneJuegoOnline() { return Draw(seleccionSceneOnline); }

// Compares names, not positions, so a course listed twice is used up after one draw.
bool SeleccionDeScena::HasUndrawnCourse() const {
  for (const auto& n : seleccionScenaOffline)
    if (!Contains(yaSeleccionados, n)) return true;
  return false;
}

bool SeleccionDeScena::HasUndrawnName() const {
  // Looks at the same slots SkinsIA draws from. Counting a name beyond them would report true for
  // one the draw can't reach, and its loop would not end.
  const std::size_t pool = std::min(nombresIA.size(), static_cast<std::size_t>(kNamePool));
  for (std::size_t i = 0; i < pool; ++i)
    if (!Contains(nombresGuardaPartida, nombresIA[i])) return true;
  return false;
}

void SeleccionDeScena::SkinsIA() {
  if (numSkinIA.size() < static_cast<std::size_t>(kBots)) {
    LogError("SeleccionDeScena.numSkinIA: needs ", kBots, " entries, has ", numSkinIA.size(), "; filled up");
    numSkinIA.resize(kBots, 0);
  }
  // Looks are drawn independently, so two bots may share one, unlike the names below.
  for (int i = 0; i < kBots; ++i) numSkinIA[static_cast<std::size_t>(i)] = engine().random().Range(0, kSkins);
  // Checked again for each bot because every draw uses up a name: with four different names, the
  // pass n = 4 logs the error and leaves four names in the list.
  for (int n = 0; n < kBots; ++n) {
    if (!HasUndrawnName()) {
      LogError("SeleccionDeScena.nombresIA: no different name left for bot ", n, " (", nombresGuardaPartida.size(),
               " drawn)");
      return;
    }
    for (;;) {
      const auto k = static_cast<std::size_t>(engine().random().Range(0, kNamePool));
      if (k >= nombresIA.size()) continue;  // a short pool: that slot holds no name
      if (Contains(nombresGuardaPartida, nombresIA[k])) continue;
      nombresGuardaPartida.push_back(nombresIA[k]);
      break;
    }
  }
}

// existeENtodasPaster stays set because the object still outlives loads, and numSkinIA stays
// because the next SkinsIA overwrites the bots' entries. Names left in nombresGuardaPartida would
// count as drawn and use up the pool.
void SeleccionDeScena::reinicio() {
  countMapas = 0;
  cambioSkin = false;
  countMapaActual = 0;
  yaSeleccionados.clear();
  posicionYPersonaje.clear();
  nombresGuardaPartida.clear();
}

void SeleccionDeScena::CargarPedestal() { engine().LoadScene("PedestalWinner"); }

}  // namespace pr
