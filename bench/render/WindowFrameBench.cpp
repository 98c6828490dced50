// The window's frame on whatever OpenGL is there (Mesa's software renderer on a machine
// without a GPU): the biggest shipped course with every character on it (8: the player and
// the bots), mid-race, drawn at 1280x720 -- the world with the characters' beans and
// shadows, their name tags, the HUD and the on-screen stick. Without a display it uses SDL's
// offscreen driver. Only the drawing is timed (the game's own frame runs between, untimed);
// five runs, and their median is the figure. Prints what a frame holds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/AllTypes.h"
#include "app/Commands.h"
#include "app/window/GameWindow.h"
#include "platform/character/Locomotion.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "platform/physics/Collider.h"

namespace pr {
namespace {

// The course with the most colliders.
std::string BiggestCourse(ContentLibrary& content) {
  std::string best;
  std::size_t most = 0;
  for (const auto& f : std::filesystem::directory_iterator(std::string(PR_CONTENT_DIR) + "/scenes")) {
    const std::string name = f.path().stem().string();
    Engine e;
    content.Attach(e);
    if (!e.LoadSceneNow(name) || !e.FindObjectWithTag("winner")) continue;
    const std::size_t n = e.FindObjectsOfType<Collider>().size();
    if (n > most) most = n, best = name;
  }
  return best;
}

void BM_WindowFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(PR_CONTENT_DIR, types);
  const std::string course = BiggestCourse(content);
  EngineConfig cfg;
  cfg.seed = 3;
  Engine e(cfg);
  content.Attach(e);
  if (course.empty() || !e.LoadSceneNow(course)) {
    state.SkipWithError("no course to draw");
    return;
  }
  e.RunFor(25);  // past the lobby: the characters are spread over the course
  WindowOptions w;
  // On a display (Xvfb) the window is shown, so the frame's way to the screen is timed too.
  w.hidden = !std::getenv("DISPLAY");
  std::string error;
  std::unique_ptr<GameWindow> window = GameWindow::Open(w, error);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  PlayerHands hands;
  for (int i = 0; i < 5; ++i) window->Frame(e, hands, false);
  for (auto _ : state) {
    window->Frame(e, hands, false);
    state.PauseTiming();
    e.Tick();
    state.ResumeTiming();
  }
  state.SetLabel(course + ", " + std::to_string(e.FindObjectsOfType<Locomotion>().size()) + " characters, " +
                 std::to_string(e.FindObjectsOfType<Collider>().size()) + " colliders, " +
                 window->window().renderer());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowFrame)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace pr
