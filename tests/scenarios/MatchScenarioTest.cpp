// Whole offline matches on the shipped content, played the way `partyrace play` does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "app/AllTypes.h"
#include "app/Commands.h"
#include "app/offline/MatchDriver.h"
#include "app/report/Report.h"
#include "match/SeleccionDeScena.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "platform/store/Prefs.h"

namespace pr {
namespace {

// An unset or empty PR_CONTENT_DIR gives "content", which is looked up from the directory the test
// is run in.
std::string ContentDir() {
  const char* d = std::getenv("PR_CONTENT_DIR");
  return d && *d ? d : "content";
}

// Keeps what the driver reports so that it can be checked after the match. Arrivals and results
// are filed under the course number, arrivals in the order they were reported. Podiums and
// profiles are lists, so one reported twice shows up as a size of 2.
struct Recorder : Reporter {
  std::vector<CourseEvent> courses;
  std::map<int, std::vector<ArrivalEvent>> arrivals;
  std::map<int, ResultEvent> results;
  std::vector<PodiumEvent> podiums;
  std::vector<ProfileEvent> profiles;
  void Course(double, const CourseEvent& e) override { courses.push_back(e); }
  void Arrival(double, const ArrivalEvent& e) override { arrivals[e.number].push_back(e); }
  void Result(double, const ResultEvent& e) override { results[e.number] = e; }
  void Podium(double, const PodiumEvent& e) override { podiums.push_back(e); }
  void Profile(double, const ProfileEvent& e) override { profiles.push_back(e); }
  void Note(double, const std::string&) override {}
};

// Holds plain copies, so it stays valid after the engine that played the match is gone. `error`
// matters only when `ok` is false.
struct Match {
  Recorder rec;
  std::string json;
  std::string error;
  bool ok = false;
  std::uint64_t logErrors = 0;
};

// Builds types, content and engine anew for each call, and the seed is the one input that varies.
// They are declared in the order they depend on each other, so on return the engine is destroyed
// before the content attached to it.
Match PlayMatch(std::uint64_t seed) {
  Match m;
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(ContentDir(), types);
  EngineConfig cfg;
  cfg.seed = seed;
  Engine e(cfg);
  content.Attach(e);
  std::ostringstream out;
  auto json = MakeJsonReporter(out);
  // Passes each event to the recorder and then to the JSON writer, so one match gives both the
  // data for the invariants and the text for comparing runs. It holds references, so both
  // reporters must outlive it.
  struct Both : Reporter {
    Reporter& a;
    Reporter& b;
    Both(Reporter& x, Reporter& y) : a(x), b(y) {}
    void Course(double t, const CourseEvent& e) override { a.Course(t, e), b.Course(t, e); }
    void Arrival(double t, const ArrivalEvent& e) override { a.Arrival(t, e), b.Arrival(t, e); }
    void Result(double t, const ResultEvent& e) override { a.Result(t, e), b.Result(t, e); }
    void Podium(double t, const PodiumEvent& e) override { a.Podium(t, e), b.Podium(t, e); }
    void Profile(double t, const ProfileEvent& e) override { a.Profile(t, e), b.Profile(t, e); }
    void Note(double t, const std::string& s) override { a.Note(t, s), b.Note(t, s); }
  } both(m.rec, *json);
  FramePacer pacer(false);
  MatchDriver driver(e, both, pacer);
  m.ok = driver.Play("Ana, la rápida", m.error);
  m.json = out.str();
  m.logErrors = e.log().ErrorCount();
  return m;
}

TEST(MatchScenario, ShippedContentHasNoFaults) {
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(ContentDir(), types);
  // Comparing with an empty list, instead of asking whether it is empty, makes a failure print the
  // faults found.
  EXPECT_EQ(content.CheckAll(), std::vector<std::string>{});
}

// The invariants of a match, whatever the seed makes of it.
void CheckInvariants(const Match& m) {
  // A failed ASSERT leaves only this function, not the calling test, so a caller should have
  // nothing after it that relies on these checks.
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.logErrors, 0u);
  const Recorder& r = m.rec;
  ASSERT_FALSE(r.courses.empty());
  std::set<std::string> scenes;
  int points = 0, coins = 0;
  for (std::size_t i = 0; i < r.courses.size(); ++i) {
    const CourseEvent& c = r.courses[i];
    EXPECT_EQ(c.number, static_cast<int>(i) + 1);
    EXPECT_EQ(c.qualifying, 6 - c.number) << "places 5, 4, 3";
    EXPECT_TRUE(scenes.insert(c.scene).second) << c.scene << " twice in one match";
    ASSERT_TRUE(r.results.count(c.number));
    const ResultEvent& res = r.results.at(c.number);
    coins += res.coins;
    // A course that nobody finished has no entry, and at() would throw for it, so an empty list
    // takes its place.
    const auto& arrivals = r.arrivals.count(c.number) ? r.arrivals.at(c.number) : std::vector<ArrivalEvent>{};
    for (std::size_t k = 0; k < arrivals.size(); ++k) EXPECT_EQ(arrivals[k].place, static_cast<int>(k) + 1);
    if (res.qualified) {
      // These two bounds must hold before the place is used as an index: place 1 is arrivals[0].
      ASSERT_GE(res.place, 1);
      ASSERT_LE(res.place, static_cast<int>(arrivals.size()));
      EXPECT_EQ(arrivals[res.place - 1].bot, -1) << "the shown place is the player's own";
      EXPECT_EQ(arrivals[res.place - 1].name, "Ana, la rápida");
      EXPECT_LE(res.place, c.qualifying);
      EXPECT_EQ(res.points, 100 - 10 * (res.place - 1)) << "100 less 10 per bot ahead";
      points += res.points;
    } else {
      EXPECT_EQ(res.points, 0);
      // `c` refers into the list itself, so comparing addresses asks whether this is the last
      // course played.
      EXPECT_EQ(&c, &r.courses.back()) << "an eliminated player leaves the match";
    }
  }
  // The size is tested first, so at(3) is reached only when the third course was played, and the
  // loop has made sure that it has a result.
  const bool finished = r.courses.size() == 3 && r.results.at(3).qualified;
  ASSERT_EQ(r.podiums.size(), finished ? 1u : 0u);
  if (finished) {
    const auto& third = r.arrivals.at(3);
    const auto& podium = r.podiums[0].places;
    // With only two arrivals on the third course the podium has two places.
    ASSERT_EQ(podium.size(), std::min<std::size_t>(3, third.size()));
    for (std::size_t k = 0; k < podium.size(); ++k) {
      EXPECT_EQ(podium[k].place, third[k].place);
      EXPECT_EQ(podium[k].name, third[k].name) << "a name with a comma stays whole";
      EXPECT_EQ(podium[k].bot, third[k].bot);
    }
  }
  ASSERT_EQ(r.profiles.size(), 1u);
  // Places 1, 2 and 3 on the three courses give 100 + 90 + 80 = 270. The sum covers one match
  // because PlayMatch uses a new engine each time.
  EXPECT_EQ(r.profiles[0].racePoints, points);
  EXPECT_EQ(r.profiles[0].score, coins + (finished ? 1 : 0)) << "coins, plus 1 for a finished match";
  EXPECT_EQ(r.profiles[0].name, "Ana, la rápida");
}

class Seeds : public ::testing::TestWithParam<int> {};

TEST_P(Seeds, WholeMatchKeepsItsInvariants) { CheckInvariants(PlayMatch(static_cast<std::uint64_t>(GetParam()))); }

INSTANTIATE_TEST_SUITE_P(MatchScenario, Seeds, ::testing::Values(1, 2, 3, 4));

TEST(MatchScenario, ASecondMatchInTheSameRunStartsFromHome) {
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(ContentDir(), types);
  EngineConfig cfg;
  cfg.seed = 2;
  Engine e(cfg);
  content.Attach(e);
  FramePacer pacer(false);
  Recorder first, second;
  std::string error;
  ASSERT_TRUE(MatchDriver(e, first, pacer).Play("Ana", error)) << error;
  // Uses the same engine, so the second match starts from whatever state the first one left
  // behind.
  ASSERT_TRUE(MatchDriver(e, second, pacer).Play("Ana", error)) << error;
  EXPECT_EQ(e.FindObjectsOfType<SeleccionDeScena>().size(), 1u) << "one match record";
  ASSERT_FALSE(second.courses.empty());
  EXPECT_EQ(second.courses[0].number, 1) << "the record was reset for the new match";
  ASSERT_EQ(second.profiles.size(), 1u);
  // Points add up over both matches. They stay equal when the player is eliminated on the second
  // match's first course, which gives 0 points.
  EXPECT_GE(second.profiles[0].racePoints, first.profiles[0].racePoints);
  EXPECT_EQ(e.log().ErrorCount(), 0u);
}

TEST(MatchScenario, TheSameSeedPlaysTheSameMatch) {
  const Match a = PlayMatch(5);
  const Match b = PlayMatch(5);
  // Two matches that failed in the same way could also give equal text, so both must have been
  // played through.
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.json, b.json);
  // A different seed has to give different text, which shows that the equality above depends on
  // the seed.
  EXPECT_NE(a.json, PlayMatch(6).json);
}

}  // namespace
}  // namespace pr
