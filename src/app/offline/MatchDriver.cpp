#include "app/offline/MatchDriver.h"

#include <charconv>
#include <functional>

#include "app/Commands.h"
#include "bots/SkinsIA.h"
#include "match/DatosLocales.h"
#include "match/SeleccionDeScena.h"
#include "platform/character/VirtualJoystick.h"
#include "platform/core/Component.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Widgets.h"
#include "race/Contador.h"
#include "race/ManagerPosicionGanador.h"
#include "race/ManagerWinnerOffline.h"
#include "race/PositionsTable.h"
#include "race/TimePlayOfline.h"

namespace pr {

namespace {

constexpr double kReadResultSeconds = 2.0;  // a player reads the panel before pressing on
constexpr double kCourseLimitSeconds = 20 * 60;

bool ParseInt(std::string_view s, int& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "name,id": the id follows the last comma, so a name may hold commas.
void SplitRecord(const std::string& value, std::string& name, int& id) {
  const auto comma = value.rfind(',');
  name = comma == std::string::npos ? value : value.substr(0, comma);
  id = -1;
  if (comma != std::string::npos && !ParseInt(std::string_view(value).substr(comma + 1), id)) id = -1;
}

// Calls back just before a scene's objects go: the arrival table can gain a row in the
// very frame whose end loads the next scene, after the driver last read it.
class SceneWatch : public EngineService {
 public:
  explicit SceneWatch(Engine&) {}
  std::function<void()> unloading;
  void SceneUnloading() override {
    if (unloading) unloading();
  }
};

Button* ButtonIn(const Ref<SceneObject>& panel) {
  if (!panel || !panel->activeInHierarchy()) return nullptr;
  return panel->GetComponentInChildren<Button>();
}

}  // namespace

Button* FindControlCalling(Engine& engine, const std::string& method) {
  for (Button* b : engine.FindObjectsOfType<Button>())
    for (const UiAction& a : b->onClick)
      if (a.method == method) return b;
  return nullptr;
}

double MatchDriver::Now() const { return e_.time() - matchStart_; }

void MatchDriver::Tick() { pacer_.Tick(e_); }

bool MatchDriver::Wait(double seconds) {
  const double end = e_.time() + seconds;
  while (e_.time() < end) Tick();
  return true;
}

bool MatchDriver::Play(const std::string& playerName, std::string& error) {
  if (!OnHome(playerName, error)) return false;
  for (;;) {
    if (e_.FindObject("ManagerObjects")) {
      if (!RunCourse(error)) return false;
    } else if (e_.sceneName() == "PedestalWinner") {
      return OnPodium(error);
    } else if (e_.sceneName() == "InicioPedestal2") {
      break;  // left the match
    } else {
      error = "the match reached scene '" + e_.sceneName() + "', which is neither a course nor the podium";
      return false;
    }
  }
  Prefs& p = e_.prefs();
  report_.Profile(Now(), {p.GetInt("Score"), p.GetInt("ScorePartidaGanada"), p.GetString("NamePlayer")});
  return true;
}

bool MatchDriver::OnHome(const std::string& playerName, std::string& error) {
  if (!e_.LoadSceneNow("InicioPedestal2")) {
    error = "cannot load the home scene 'InicioPedestal2' " + SeeTheLog(e_.log());
    return false;
  }
  Tick();
  DatosLocales* profile = e_.FindObjectOfType<DatosLocales>();
  if (!profile || !profile->nameEntry) {
    error = "the home scene has no name entry";
    return false;
  }
  if (!hands_->Type(*profile->nameEntry, playerName)) {
    error = "the home scene's name entry does not take input";
    return false;
  }
  Tick();
  Button* start = FindControlCalling(e_, "CambiarScena");
  if (!start) start = FindControlCalling(e_, "GoScene");
  if (!start) {
    error = "the home scene has no control that starts a match";
    return false;
  }
  matchStart_ = e_.time();
  if (!hands_->Press(*start)) {
    error = "the home scene's start control is not interactable";
    return false;
  }
  Tick();  // the course loads at the end of this frame
  return true;
}

// Who arrived in row `row`: the finish line keeps the characters in the order of its rows,
// so a player named as a bot is still told apart.
int MatchDriver::ArrivedBot(std::size_t row) {
  if (!finish_) finish_ = Ref<Contador>(e_.FindObjectOfType<Contador>());
  const Contador* finish = finish_.Get();
  if (!finish || row >= finish->lleguoLista.size()) return -1;
  const SceneObject* root = finish->lleguoLista[row].Get();
  const SkinsIA* bot = root ? root->GetComponent<SkinsIA>() : nullptr;
  return bot ? bot->IdBot : -1;
}

void MatchDriver::ReportArrivals(int course) {
  if (!table_) table_ = Ref<PositionsTable>(e_.FindObjectOfType<PositionsTable>());
  PositionsTable* table = table_.Get();
  if (!table || !table->panelPositionsTable) return;
  const auto& rows = table->panelPositionsTable->children();
  for (; rowsSeen_ < rows.size(); ++rowsSeen_) {
    const Text* t = rows[rowsSeen_]->GetComponent<Text>();
    if (!t) continue;
    // A row reads "<place>. <name>".
    const auto dot = t->text.find(". ");
    ArrivalEvent a;
    a.number = course;
    if (dot == std::string::npos || !ParseInt(std::string_view(t->text).substr(0, dot), a.place)) continue;
    a.name = t->text.substr(dot + 2);
    a.bot = ArrivedBot(rowsSeen_);
    report_.Arrival(Now(), a);
  }
}

bool MatchDriver::RunCourse(std::string& error) {
  const std::string scene = e_.sceneName();
  autopilot_.Reset();
  rowsSeen_ = 0;
  table_.Reset();
  finish_.Reset();
  SceneObject* managerObject = e_.FindObject("ManagerObjects");
  Ref<ManagerWinnerOffline> managerRef(managerObject ? managerObject->GetComponent<ManagerWinnerOffline>() : nullptr);
  Prefs& prefs = e_.prefs();
  const int pointsBefore = prefs.GetInt("ScorePartidaGanada");
  const int coinsBefore = prefs.GetInt("Score");
  auto* record = e_.FindObjectOfType<SeleccionDeScena>();
  const int number = record ? record->countMapas : 0;
  bool announced = false;
  bool raceWasOn = false;
  double resultAt = -1;
  bool qualified = false;
  const double start = e_.time();
  SceneWatch& watch = e_.Service<SceneWatch>();
  watch.unloading = [&] {
    if (announced) ReportArrivals(number);
  };
  struct Unwatch {
    SceneWatch& w;
    ~Unwatch() { w.unloading = nullptr; }
  } unwatch{watch};
  while (e_.sceneName() == scene) {
    ManagerWinnerOffline* manager = managerRef.Get();
    if (!manager) {
      error = "course '" + scene + "' has no ManagerWinnerOffline on 'ManagerObjects'";
      return false;
    }
    const bool raceOn = manager->time && manager->time->GetFinLoby();
    // Announce a frame after the lobby ends: the manager sets this course's places then.
    if (raceOn && raceWasOn && !announced) {
      announced = true;
      report_.Course(Now(), {number, scene, manager->posiciones});
    }
    raceWasOn = raceOn;
    if (announced) ReportArrivals(number);
    if (resultAt < 0) {
      if (raceOn) hands_->Steer(autopilot_);
      const bool lost = manager->loserPanel && manager->loserPanel->activeInHierarchy();
      if (manager->ganador || lost) {
        qualified = manager->ganador;
        resultAt = e_.time();
        std::string placeText;
        if (qualified && manager->textWinner)
          if (const Text* t = manager->textWinner->GetComponent<Text>()) placeText = t->text;
        ResultEvent r;
        r.number = number;
        r.qualified = qualified;
        ParseInt(placeText, r.place);
        r.points = prefs.GetInt("ScorePartidaGanada") - pointsBefore;
        r.coins = prefs.GetInt("Score") - coinsBefore;
        ReportArrivals(number);
        report_.Result(Now(), r);
        if (auto* joystick = e_.FindObjectOfType<VirtualJoystick>()) hands_->Stick(*joystick, 0, 0);
      } else if (raceOn && report_.WantsProgress()) {
        report_.Progress(Now(), "course " + std::to_string(number) + " " + scene + ": clock " +
                                    (manager->time ? manager->time->GetTimeActual() : std::string("?")) +
                                    ", heading for " + autopilot_.target() + ", " +
                                    std::to_string(manager->position) + " arrived");
      }
    } else if (e_.time() - resultAt >= kReadResultSeconds) {
      Button* control = ButtonIn(qualified ? manager->winnerPanel : manager->loserPanel);
      if (!control) {
        error = "course '" + scene + "': the result panel has no control to press";
        return false;
      }
      hands_->Press(*control);
      resultAt = e_.time() + 3600;  // pressed; the scene changes at the end of the frame
    }
    if (e_.time() - start > kCourseLimitSeconds) {
      error = "course '" + scene + "' did not end within " + std::to_string(int(kCourseLimitSeconds)) + " s";
      return false;
    }
    Tick();
  }
  report_.CourseEnded(Now(), number);
  return true;
}

bool MatchDriver::OnPodium(std::string& error) {
  Tick();
  PodiumEvent podium;
  if (auto* record = e_.FindObjectOfType<SeleccionDeScena>()) {
    for (int place = 1; place <= 3; ++place) {
      auto it = record->posicionYPersonaje.find(place);
      if (it == record->posicionYPersonaje.end()) continue;
      PodiumEvent::Place p;
      p.place = place;
      SplitRecord(it->second, p.name, p.bot);
      podium.places.push_back(p);
    }
  }
  report_.Podium(Now(), podium);
  Wait(kReadResultSeconds);
  Button* cont = FindControlCalling(e_, "CargarPedestal");
  if (!cont || !hands_->Press(*cont)) {
    error = "the podium has no continue control to press";
    return false;
  }
  Tick();
  if (e_.sceneName() != "InicioPedestal2") {
    error = "the podium's continue control did not lead home";
    return false;
  }
  Prefs& p = e_.prefs();
  report_.Profile(Now(), {p.GetInt("Score"), p.GetInt("ScorePartidaGanada"), p.GetString("NamePlayer")});
  return true;
}

}  // namespace pr
