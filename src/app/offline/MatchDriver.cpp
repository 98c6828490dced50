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

// What the steps of one course share.
struct MatchDriver::CourseRun {
  std::string scene;
  Ref<ManagerWinnerOffline> manager;
  int number = 0;        // the match record's course counter
  int pointsBefore = 0;  // the profile's totals when the course began
  int coinsBefore = 0;
  double start = 0;
  bool raceOn = false;     // the lobby is over (as of this frame)
  bool announced = false;  // the course event is out; arrivals are reported from then on
  double resultAt = -1;    // when the result showed; pushed far ahead once pressed on
  bool qualified = false;
};

bool MatchDriver::RunCourse(std::string& error) {
  CourseRun run = BeginCourse();
  SceneWatch& watch = e_.Service<SceneWatch>();
  watch.unloading = [this, &run] {
    if (run.announced) ReportArrivals(run.number);
  };
  struct Unwatch {
    SceneWatch& w;
    ~Unwatch() { w.unloading = nullptr; }
  } unwatch{watch};
  while (e_.sceneName() == run.scene) {
    ManagerWinnerOffline* manager = run.manager.Get();
    if (!manager) {
      error = "course '" + run.scene + "' has no ManagerWinnerOffline on 'ManagerObjects'";
      return false;
    }
    FollowRace(run, *manager);
    if (run.resultAt < 0)
      AwaitResult(run, *manager);
    else if (!PressOnWhenRead(run, *manager, error))
      return false;
    if (!WithinCourseLimit(run, error)) return false;
    Tick();
  }
  report_.CourseEnded(Now(), run.number);
  return true;
}

MatchDriver::CourseRun MatchDriver::BeginCourse() {
  autopilot_.Reset();
  rowsSeen_ = 0;
  table_.Reset();
  finish_.Reset();
  CourseRun run;
  run.scene = e_.sceneName();
  SceneObject* managerObject = e_.FindObject("ManagerObjects");
  run.manager = Ref<ManagerWinnerOffline>(managerObject ? managerObject->GetComponent<ManagerWinnerOffline>() : nullptr);
  Prefs& prefs = e_.prefs();
  run.pointsBefore = prefs.GetInt("ScorePartidaGanada");
  run.coinsBefore = prefs.GetInt("Score");
  auto* record = e_.FindObjectOfType<SeleccionDeScena>();
  run.number = record ? record->countMapas : 0;
  run.start = e_.time();
  return run;
}

// Announces the course a frame after the lobby ends (the manager sets this course's places
// then), and from there reports each new row of the arrival table.
void MatchDriver::FollowRace(CourseRun& run, ManagerWinnerOffline& manager) {
  const bool wasOn = run.raceOn;
  run.raceOn = manager.time && manager.time->GetFinLoby();
  if (run.raceOn && wasOn && !run.announced) {
    run.announced = true;
    report_.Course(Now(), {run.number, run.scene, manager.posiciones});
  }
  if (run.announced) ReportArrivals(run.number);
}

// Steers the player while the race is on, until a result panel shows.
void MatchDriver::AwaitResult(CourseRun& run, ManagerWinnerOffline& manager) {
  if (run.raceOn) hands_->Steer(autopilot_);
  const bool lost = manager.loserPanel && manager.loserPanel->activeInHierarchy();
  if (manager.ganador || lost)
    TakeResult(run, manager);
  else if (run.raceOn && report_.WantsProgress())
    ReportProgress(run, manager);
}

void MatchDriver::TakeResult(CourseRun& run, ManagerWinnerOffline& manager) {
  run.qualified = manager.ganador;
  run.resultAt = e_.time();
  std::string placeText;
  if (run.qualified && manager.textWinner)
    if (const Text* t = manager.textWinner->GetComponent<Text>()) placeText = t->text;
  ResultEvent r;
  r.number = run.number;
  r.qualified = run.qualified;
  ParseInt(placeText, r.place);
  Prefs& prefs = e_.prefs();
  r.points = prefs.GetInt("ScorePartidaGanada") - run.pointsBefore;
  r.coins = prefs.GetInt("Score") - run.coinsBefore;
  ReportArrivals(run.number);
  report_.Result(Now(), r);
  if (auto* joystick = e_.FindObjectOfType<VirtualJoystick>()) hands_->Stick(*joystick, 0, 0);
}

void MatchDriver::ReportProgress(const CourseRun& run, ManagerWinnerOffline& manager) {
  report_.Progress(Now(), "course " + std::to_string(run.number) + " " + run.scene + ": clock " +
                              (manager.time ? manager.time->GetTimeActual() : std::string("?")) + ", heading for " +
                              autopilot_.target() + ", " + std::to_string(manager.position) + " arrived");
}

// Presses the result panel's control once the player has had time to read it.
bool MatchDriver::PressOnWhenRead(CourseRun& run, ManagerWinnerOffline& manager, std::string& error) {
  if (e_.time() - run.resultAt < kReadResultSeconds) return true;
  Button* control = ButtonIn(run.qualified ? manager.winnerPanel : manager.loserPanel);
  if (!control) {
    error = "course '" + run.scene + "': the result panel has no control to press";
    return false;
  }
  hands_->Press(*control);
  run.resultAt = e_.time() + 3600;  // pressed; the scene changes at the end of the frame
  return true;
}

bool MatchDriver::WithinCourseLimit(const CourseRun& run, std::string& error) const {
  if (e_.time() - run.start <= kCourseLimitSeconds) return true;
  error = "course '" + run.scene + "' did not end within " + std::to_string(int(kCourseLimitSeconds)) + " s";
  return false;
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
