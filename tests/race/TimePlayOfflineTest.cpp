/*
 * Runs the offline race clock on one engine and checks its display, its change from lobby to race,
 * and its stop at zero. ClockFixture wires a clock to a text and two objects, and Shown ticks the
 * engine and collects the distinct displays. Calls to Shown continue from the engine's current
 * time, so the steps within a test depend on their order.
 */
#include <gtest/gtest.h>

#include "race/TimePlayOfline.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

struct ClockFixture {
  Engine e;
  Text* display = nullptr;
  SceneObject* obstacle = nullptr;
  SceneObject* goal = nullptr;
  TimePlayOfline* clock = nullptr;

  // The fields are set while the build scope is still open; it closes when the constructor
  // returns.
  ClockFixture(int minutos, int segundos) {
    Engine::BuildScope scope(e);
    display = &e.CreateObject("Time").AddComponent<Text>();
    obstacle = &e.CreateObject("ObstaculoInicial");
    goal = &e.CreateObject("Objetivo");
    clock = &e.CreateObject("Clock").AddComponent<TimePlayOfline>();
    clock->minutos = minutos;
    clock->segundos = segundos;
    clock->timeActual = display;
    clock->obstaculoInicial = obstacle;
    clock->Objetivo = goal;
  }
  // Each new display with the lobby flag, for `seconds` of play.
  std::vector<std::string> Shown(double seconds) {
    std::vector<std::string> out;
    const double end = e.time() + seconds;
    while (e.time() < end) {
      e.Tick();
      const std::string now = display->text + (clock->GetFinLoby() ? " race" : "");
      // Repeats are dropped only within one call, so a later call opens with the display the
      // previous one ended on.
      if (out.empty() || out.back() != now) out.push_back(now);
    }
    return out;
  }
};

TEST(TimePlayOfline, CountsTheLobbyThenTheRaceAndStaysAtZero) {
  ClockFixture f(0, 5);
  // Half a second past the fifth step, so the run stops while 0:00 of the lobby is still showing.
  std::vector<std::string> shown = f.Shown(5.5);
  EXPECT_EQ(shown, (std::vector<std::string>{"0:05", "0:04", "0:03", "0:02", "0:01", "0:00"}));
  EXPECT_FALSE(f.obstacle->activeSelf());
  EXPECT_FALSE(f.goal->activeSelf());
  EXPECT_EQ(f.clock->segundosIa, 5);

  shown = f.Shown(1.0);
  EXPECT_EQ(shown, (std::vector<std::string>{"0:00", "2:30 race"}));
  EXPECT_EQ(f.clock->GetM(), 2);
  EXPECT_EQ(f.clock->GetS(), 30);
  // Starting at 2:30, 31 seconds end on 1:59; index 0 holds the 2:30 already on display.
  shown = f.Shown(31.0);
  EXPECT_EQ(shown[1], "2:29 race");
  EXPECT_EQ(shown.back(), "1:59 race");
  EXPECT_EQ(shown[shown.size() - 2], "2:00 race");
  // 1:59 is 119 seconds, so 120 more are enough to reach zero.
  f.Shown(120.0);
  EXPECT_EQ(f.clock->GetTimeActual(), "0:00");
  shown = f.Shown(5.0);
  EXPECT_EQ(shown, (std::vector<std::string>{"0:00 race"})) << "stays at 0:00";
  EXPECT_FALSE(f.obstacle->activeSelf());
}

TEST(TimePlayOfline, LobbyStartValues) {
  struct Case {
    int minutos, segundos;
    std::vector<std::string> firstTwoSeconds;
    bool hiddenAtStart;
  };
  const Case cases[] = {
      {1, 0, {"1:00", "0:59"}, false},
      {0, 0, {"0:00", "2:30 race"}, true},
      {0, 12, {"0:12", "0:11"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutos * 60 + c.segundos);
    ClockFixture f(c.minutos, c.segundos);
    f.e.Tick();
    EXPECT_EQ(f.obstacle->activeSelf(), !c.hiddenAtStart);
    const std::string first = f.display->text;
    std::vector<std::string> shown = f.Shown(1.0);
    // The first tick happens outside Shown, so its display is put in front; if Shown begins with
    // the same text, unique merges the two.
    shown.insert(shown.begin(), first);
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    EXPECT_EQ(shown, c.firstTwoSeconds);
  }
}

TEST(TimePlayOfline, FormatsMinutesAndTwoDigitSeconds) {
  // Seconds are padded to two digits and minutes are not: 2 and 5 give 2:05.
  const std::pair<std::pair<int, int>, const char*> cases[] = {
      {{2, 30}, "2:30"}, {{2, 5}, "2:05"}, {{0, 9}, "0:09"}, {{0, 0}, "0:00"}, {{0, 10}, "0:10"}, {{12, 59}, "12:59"}};
  for (const auto& [ms, text] : cases) EXPECT_EQ(RaceClock::Format(ms.first, ms.second), text);
}

TEST(TimePlayOfline, TicksByTimedCallOnly) {
  ClockFixture f(0, 3);
  f.e.Tick();
  EXPECT_TRUE(f.clock->IsInvoking("UpdateTimer"));
  EXPECT_FALSE(TypeOf<TimePlayOfline>().hasUpdate) << "no per-frame work";
}

TEST(TimePlayOfline, MissingReferencesAreReportedAndDoNotStopTheClock) {
  Engine e;
  auto& clock = e.CreateObject("Clock").AddComponent<TimePlayOfline>();
  Validation v;
  TypeOf<TimePlayOfline>().validate(clock, v);
  // One fault for each of the three references the fixture would have set: the display, the
  // obstacle and the goal.
  EXPECT_EQ(v.faults().size(), 3u);
  e.RunFor(3.0);
  EXPECT_EQ(e.log().ErrorCount(), 1u) << "reported once, not every second";
  EXPECT_TRUE(clock.GetFinLoby());
}

}  // namespace
}  // namespace pr
