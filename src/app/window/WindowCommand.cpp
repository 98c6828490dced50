// `partyrace play --window`, `--screenshot` and `replay --window`: the commands' window front end.
#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "app/Commands.h"
#include "app/offline/MatchDriver.h"
#include "app/record/Replay.h"
#include "app/report/Report.h"
#include "app/record/Trace.h"
#include "app/window/GameWindow.h"
#include "platform/core/Component.h"

namespace pr {

namespace {

// How many frames before a screenshot's moment are drawn, so the UI's windows have found
// their size when the picture is taken.
constexpr int kSettleFrames = 8;

WindowOptions Windowed(const AppOptions& opt) {
  WindowOptions w;
  w.title = "partyrace";
  w.hidden = !opt.window;  // a screenshot alone needs no window on the desktop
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

}  // namespace

bool WindowAvailable() { return true; }

std::unique_ptr<WatchWindow> OpenWatchWindow(const AppOptions& opt, std::string& error) {
  std::unique_ptr<GameWindow> w = GameWindow::Open(Windowed(opt), error);
  if (!w) return nullptr;
  return std::make_unique<Watch>(std::move(w));
}

bool DisplayFor(const AppOptions& opt, std::string& error) {
  if (!opt.window) return true;  // a hidden window draws offscreen
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER")) return true;
  error = "there is no display to open a window on (DISPLAY is not set); --screenshot FILE.png --at S makes a "
          "picture without one";
  return false;
}

int RunPlayInWindow(const AppOptions& opt, std::ostream& out, std::ostream& err) {
  std::string error;
  if (!DisplayFor(opt, error)) {
    err << "partyrace play: " << error << "\n";
    return 1;
  }
  if (!opt.scene.empty() && !opt.window && opt.screenshotPath.empty()) {
    err << "partyrace play: --scene shows a scene in the window or a screenshot: give --window or --screenshot\n";
    return 2;
  }
  std::unique_ptr<Device> d = MakeDevice(opt, error);
  if (!d) {
    err << "partyrace play: " << error << "\n";
    return 2;
  }
  Engine& engine = *d->engine;
  engine.log().SetSink([&err](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) err << "error: " << text << "\n";
  });
  std::unique_ptr<GameWindow> window = GameWindow::Open(Windowed(opt), error);
  if (!window) {
    err << "partyrace play: cannot open the window: " << error << "\n";
    return 1;
  }
  // A person (or a picture of one scene) starts on the home scene or the one asked for;
  // else the match driver plays, and loads the home scene itself.
  const bool person = (opt.window && !opt.autopilot) || !opt.scene.empty();
  const bool shot = !opt.screenshotPath.empty();
  const std::string first = opt.scene.empty() ? "InicioPedestal2" : opt.scene;
  if (person && !engine.LoadSceneNow(first)) {
    err << "partyrace play: cannot load the scene '" << first << "' " << SeeTheLog(engine.log()) << "\n";
    return 1;
  }
  ReplayRecorder recorder;
  PlayerHands ownHands;
  PlayerHands* hands = &ownHands;
  if (!opt.recordPath.empty()) {
    const std::string hash = ContentHash(opt.contentDir, error);
    if (hash.empty() ||
        !recorder.Open(opt.recordPath, engine, hash, person ? kDriverPlayer : kDriverMatch, error)) {
      err << "partyrace play: " << error << "\n";
      return 2;
    }
    hands = &recorder;
  }
  // A screenshot alone runs as fast as it can; a person watches at the wall clock's pace.
  FramePacer pacer(opt.window || opt.realtime);
  if (hands == &recorder) pacer.beforeTick = [&recorder](Engine& e) { recorder.BeforeTick(e); };
  std::unique_ptr<CourseTrace> trace;
  if (!opt.tracePath.empty()) trace = std::make_unique<CourseTrace>();
  bool tookShot = false;
  // After every frame: the trace, then the picture (every frame in a window; only around
  // the screenshot's moment otherwise).
  auto show = [&](Engine& e, bool steer) {
    if (trace) trace->Sample(e);
    const bool nearShot = shot && e.time() + kSettleFrames * e.frameTime() >= opt.screenshotAt;
    if (opt.window || nearShot)
      if (!window->Frame(e, *hands, steer)) throw StopRequested{};
    if (shot && e.time() >= opt.screenshotAt) {
      std::string why;
      if (!window->SavePng(opt.screenshotPath, why)) throw std::runtime_error(why);
      tookShot = true;
      throw ScreenshotTaken{};
    }
  };
  int code = 0;
  try {
    if (person) {
      for (;;) {
        show(engine, true);
        pacer.Tick(engine);
      }
    }
    std::unique_ptr<Reporter> report =
        opt.json ? MakeJsonReporter(out) : MakeTextReporter(out, false);
    MatchDriver driver(engine, *report, pacer);
    driver.SetHands(*hands);
    pacer.afterTick = [&](Engine& e) { show(e, false); };
    if (!driver.Play(opt.name, error)) {
      err << "partyrace play: " << error << "\n";
      code = 1;
    }
  } catch (const StopRequested&) {
    // The person closed the window.
  } catch (const ScreenshotTaken&) {
  } catch (const std::runtime_error& e) {
    err << "partyrace play: " << e.what() << "\n";
    code = 1;
  }
  if (shot && !tookShot && code == 0) {
    err << "partyrace play: the match ended at " << engine.time() << " s, before the screenshot's moment "
        << opt.screenshotAt << " s\n";
    code = 1;
  }
  return FinishPlay(*d, recorder, trace.get(), opt.tracePath, err, code);
}

}  // namespace pr
