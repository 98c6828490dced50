// `partyrace play --window`, `--screenshot`, `online --window` and `replay --window`: the
// commands' window front end.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <stdexcept>

#include "app/Commands.h"
#include "app/offline/MatchDriver.h"
#include "app/online/OnlineCommand.h"
#include "app/record/Replay.h"
#include "app/record/Trace.h"
#include "app/report/Report.h"
#include "app/window/GameWindow.h"
#include "platform/core/Component.h"
#include "platform/net/Network.h"
#include "platform/net/enet/EnetNetwork.h"

namespace pr {

namespace {

// How many frames before a screenshot's moment are drawn, so the camera has come to its
// place when the picture is taken.
constexpr int kSettleFrames = 8;
// A window draws at most this often (wall time), so a loop paced faster than the wall clock
// (an online room at --speed X) keeps its pace.
constexpr double kDrawInterval = 1.0 / 60.0;

WindowOptions Windowed(const AppOptions& opt) {
  WindowOptions w;
  w.title = "partyrace";
  w.hidden = !opt.window;  // a screenshot alone needs no window on the desktop
  w.keepFrames = !opt.screenshotPath.empty();
  w.vsync = false;
  return w;
}

class Watch : public WatchWindow {
 public:
  explicit Watch(std::unique_ptr<GameWindow> w) : w_(std::move(w)) {}
  bool Show(Engine& engine) override { return w_->Frame(engine, hands_, false); }

 private:
  std::unique_ptr<GameWindow> w_;
  PlayerHands hands_;
};

struct ScreenshotTaken {};

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A window needs a display; a hidden one (a screenshot) draws offscreen without one.
bool DisplayFor(const AppOptions& opt, std::string& error) {
  if (!opt.window) return true;
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER")) return true;
  error = "there is no display to open a window on (DISPLAY is not set); --screenshot FILE.png --at S makes a "
          "picture without one";
  return false;
}

// The window around a loop: after each frame it draws (in a window, at most every
// kDrawInterval; otherwise only around the screenshot's moment) and takes the screenshot,
// which ends play unless a person watches the window.
class WindowShow {
 public:
  WindowShow(GameWindow& w, const AppOptions& opt, PlayerHands& hands) : w_(w), opt_(opt), hands_(hands) {}
  void After(Engine& e, bool steer) {
    const bool shot = !opt_.screenshotPath.empty() && !tookShot;
    const bool nearShot = shot && e.time() + kSettleFrames * e.frameTime() >= opt_.screenshotAt;
    const double now = WallSeconds();
    if (nearShot || (opt_.window && now - lastDraw_ >= kDrawInterval)) {
      lastDraw_ = now;
      if (!w_.Frame(e, hands_, steer)) throw StopRequested{};
    }
    if (shot && e.time() >= opt_.screenshotAt) {
      std::string why;
      if (!w_.SavePng(opt_.screenshotPath, why)) throw std::runtime_error(why);
      tookShot = true;
      if (!opt_.window) throw ScreenshotTaken{};
    }
  }
  bool tookShot = false;

 private:
  GameWindow& w_;
  const AppOptions& opt_;
  PlayerHands& hands_;
  double lastDraw_ = 0;
};

// The screenshot asked for was not taken: said, and a failure.
int MissedShot(const AppOptions& opt, const WindowShow& show, Engine& engine, const char* command, std::ostream& err,
               int code) {
  if (opt.screenshotPath.empty() || show.tookShot || code != 0) return code;
  err << "partyrace " << command << ": play ended at " << engine.time() << " s, before the screenshot's moment "
      << opt.screenshotAt << " s\n";
  return 1;
}

}  // namespace

void GoOnlineFromTheMenu(GameWindow& window, const std::string& server) {
  window.beforeOnlinePress = [server](Engine& e) {
    if (!Net(e).IsOfflineMode()) return;
    ServerSettings settings;
    std::string error;
    const bool parsed = server.empty() ? ServerSettingsFromEnvironment(settings, error)
                                       : ParseServerSettings(server, settings, error);
    if (!parsed) {
      e.log().Error(LogText("the room server: ", error));
      return;
    }
    const bool sync = Net(e).automaticallySyncScene;
    UseNetwork(e, MakeOnlineNetwork(e, settings));
    Net(e).automaticallySyncScene = sync;
  };
}

bool WindowAvailable() { return true; }

std::unique_ptr<WatchWindow> OpenWatchWindow(const AppOptions& opt, std::string& error) {
  std::unique_ptr<GameWindow> w = GameWindow::Open(Windowed(opt), error);
  if (!w) return nullptr;
  return std::make_unique<Watch>(std::move(w));
}

namespace {

// What `play` in a window (or for a picture) is asked that the rest of play does not check.
int CheckWindowPlay(const AppOptions& opt, std::ostream& err) {
  std::string error;
  if (!DisplayFor(opt, error)) {
    err << "partyrace play: " << error << "\n";
    return 1;
  }
  if (!opt.scene.empty() && !opt.window && opt.screenshotPath.empty()) {
    err << "partyrace play: --scene shows a scene in the window or a screenshot: give --window or --screenshot\n";
    return 2;
  }
  if (!opt.presses.empty() && opt.scene.empty()) {
    err << "partyrace play: --press presses a control of the scene --scene NAME shows: give --scene\n";
    return 2;
  }
  return 0;
}

// Presses the controls at these object paths, in order, as the player's hands would;
// without hands, only finds them.
bool PressAll(Engine& engine, const std::vector<std::string>& paths, PlayerHands* hands, std::string& error) {
  for (const std::string& path : paths) {
    SceneObject* o = engine.FindObject(path);
    Button* b = o ? o->GetComponent<Button>() : nullptr;
    Toggle* t = o ? o->GetComponent<Toggle>() : nullptr;
    if (!b && !t) {
      error = "--press " + path + ": " + (o ? "the object has no Button or Toggle" : "no active object at that path") +
              " on the scene '" + engine.sceneName() + "'";
      return false;
    }
    if (hands && !(b ? hands->Press(*b) : hands->Press(*t))) {
      error = "--press " + path + ": the control is not interactable";
      return false;
    }
  }
  return true;
}

// A person (or a picture of one scene) starts on the home scene or the one asked for; the
// match driver loads the home scene itself.
bool LoadFirstScene(Engine& engine, const AppOptions& opt, std::ostream& err) {
  const std::string first = opt.scene.empty() ? "InicioPedestal2" : opt.scene;
  if (engine.LoadSceneNow(first)) return true;
  err << "partyrace play: cannot load the scene '" << first << "' " << SeeTheLog(engine.log()) << "\n";
  return false;
}

// The person's own frames until the window closes (or the picture is taken), or the match
// driver's. Returns the exit code; a closed window or a taken picture is no failure.
int PlayFrames(Engine& engine, const AppOptions& opt, bool person, PlayerHands& hands, FramePacer& pacer,
               const std::function<void(Engine&, bool)>& after, std::ostream& out, std::ostream& err) {
  try {
    if (person) {
      for (;;) {
        after(engine, true);
        pacer.Tick(engine);
      }
    }
    std::unique_ptr<Reporter> report = opt.json ? MakeJsonReporter(out) : MakeTextReporter(out, false);
    MatchDriver driver(engine, *report, pacer);
    driver.SetHands(hands);
    pacer.afterTick = [&](Engine& e) { after(e, false); };
    std::string error;
    if (!driver.Play(opt.name, error)) {
      err << "partyrace play: " << error << "\n";
      return 1;
    }
  } catch (const StopRequested&) {
    // The person closed the window.
  } catch (const ScreenshotTaken&) {
  } catch (const std::runtime_error& e) {
    err << "partyrace play: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunPlayInWindow(const AppOptions& opt, std::ostream& out, std::ostream& err) {
  if (const int bad = CheckWindowPlay(opt, err)) return bad;
  std::string error;
  std::unique_ptr<Device> d = MakeDevice(opt, error);
  if (!d) {
    err << "partyrace play: " << error << "\n";
    return 2;
  }
  Engine& engine = *d->engine;
  engine.log().SetSink([&err](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) err << "error: " << text << "\n";
  });
  const bool person = (opt.window && !opt.autopilot) || !opt.scene.empty();
  if (person && !LoadFirstScene(engine, opt, err)) return 1;
  if (!PressAll(engine, opt.presses, nullptr, error)) {  // refused before any window
    err << "partyrace play: " << error << "\n";
    return 2;
  }
  std::unique_ptr<GameWindow> window = GameWindow::Open(Windowed(opt), error);
  if (!window) {
    err << "partyrace play: cannot open the window: " << error << "\n";
    return 1;
  }
  if (person && opt.window) GoOnlineFromTheMenu(*window, opt.server);
  ReplayRecorder recorder;
  PlayerHands ownHands;
  PlayerHands* hands = &ownHands;
  if (!opt.recordPath.empty()) {
    const std::string hash = ContentHash(opt.contentDir, error);
    if (hash.empty() || !recorder.Open(opt.recordPath, engine, hash, person ? kDriverPlayer : kDriverMatch, error)) {
      err << "partyrace play: " << error << "\n";
      return 2;
    }
    hands = &recorder;
  }
  // A screenshot alone runs as fast as it can; a person watches at the wall clock's pace.
  FramePacer pacer(opt.window || opt.realtime);
  if (hands == &recorder) pacer.beforeTick = [&recorder](Engine& e) { recorder.BeforeTick(e); };
  // The presses asked for, once the scene has started (its first frame sets up what they
  // change), recorded as the person's own.
  if (!opt.presses.empty()) pacer.Tick(engine);
  if (!PressAll(engine, opt.presses, hands, error)) {
    err << "partyrace play: " << error << "\n";
    return 2;
  }
  std::unique_ptr<CourseTrace> trace = opt.tracePath.empty() ? nullptr : std::make_unique<CourseTrace>();
  WindowShow show(*window, opt, *hands);
  // After every frame: the trace, then the picture.
  const auto after = [&](Engine& e, bool steer) {
    if (trace) trace->Sample(e);
    show.After(e, steer);
  };
  int code = PlayFrames(engine, opt, person, *hands, pacer, after, out, err);
  code = MissedShot(opt, show, engine, "play", err, code);
  return FinishPlay(*d, recorder, trace.get(), opt.tracePath, err, code);
}

int RunOnlineInWindow(const AppOptions& opt, const OnlineOptions& online, std::ostream& out, std::ostream& err) {
  std::string error;
  if (!DisplayFor(opt, error)) {
    err << "partyrace online: " << error << "\n";
    return 1;
  }
  OnlineStart start = StartOnline(opt, online, err);
  if (!start.device) return start.code;
  Engine& engine = *start.device->engine;
  std::unique_ptr<GameWindow> window = GameWindow::Open(Windowed(opt), error);
  if (!window) {
    err << "partyrace online: cannot open the window: " << error << "\n";
    return 1;
  }
  // The driver takes the menu to the room and reads the result; in a window without
  // --autopilot the person jumps, glides and runs.
  start.plan.person = opt.window && !opt.autopilot;
  std::unique_ptr<Reporter> report =
      opt.json ? MakeJsonReporter(out) : MakeTextReporter(out, false);
  FramePacer pacer = FramePacer::AtSpeed(online.speed);
  OnlineDriver driver(engine, *report, start.plan);
  PlayerHands hands;
  WindowShow show(*window, opt, hands);
  pacer.afterTick = [&](Engine& e) { show.After(e, start.plan.person); };
  int code = 0;
  try {
    while (driver.Step()) pacer.Tick(engine);
  } catch (const StopRequested&) {
    // The person closed the window: the room is left as a closed app leaves it.
    if (Net(engine).IsConnected()) Net(engine).Disconnect();
  } catch (const ScreenshotTaken&) {
    if (Net(engine).IsConnected()) Net(engine).Disconnect();
  } catch (const std::runtime_error& e) {
    err << "partyrace online: " << e.what() << "\n";
    code = 1;
  }
  const int finished = FinishOnline(*start.device, driver, err);
  code = code ? code : (driver.done() ? finished : (driver.failure() != OnlineFailure::None ? finished : 0));
  return MissedShot(opt, show, engine, "online", err, code);
}

}  // namespace pr
