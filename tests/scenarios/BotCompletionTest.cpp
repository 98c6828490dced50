// Every bot of every shipped offline course reaches the finish within the race time, whatever
// the seed: a bot caught falling and coming back again and again never ends its course.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "app/AllTypes.h"
#include "bots/IARun.h"
#include "match/SeleccionDeScena.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/TypeRegistry.h"
#include "race/Contador.h"

namespace pr {
namespace {

std::string ContentDir() {
  const char* d = std::getenv("PR_CONTENT_DIR");
  return d && *d ? d : "content";
}

struct BotRun {
  bool finished = false;
  int respawns = 0;  // jumps of more than 4 m from one frame to the next
  Vec3 last{};
};

// Plays `course` as the first course of a match started from the home scene, until every
// bot has crossed the finish line or the lobby and the race time are over.
std::map<std::string, BotRun> RaceBots(const std::string& course, std::uint64_t seed, std::string& error) {
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(ContentDir(), types);
  EngineConfig cfg;
  cfg.seed = seed;
  Engine e(cfg);
  content.Attach(e);
  std::map<std::string, BotRun> bots;
  auto* record = e.LoadSceneNow("InicioPedestal2") ? e.FindObjectOfType<SeleccionDeScena>() : nullptr;
  if (!record) return error = "no match record on the home scene", bots;
  record->seleccionScenaOffline = {course};
  record->CantMapas = 1;
  record->GoScene();
  e.Tick();
  const Contador* finish = e.FindObjectOfType<Contador>();
  if (e.sceneName() != course || !finish) return error = "the course did not load with its finish line", bots;
  const auto runners = e.FindObjectsOfType<IARun>();
  for (IARun* r : runners) bots[r->gameObject().name()].last = r->transform().position();
  auto arrived = [&](const SceneObject& bot) {
    for (const auto& root : finish->lleguoLista)
      if (root.Get() == &bot) return true;
    return false;
  };
  e.RunUntil(
      [&] {
        bool all = true;
        for (IARun* r : runners) {
          BotRun& b = bots[r->gameObject().name()];
          const Vec3 p = r->transform().position();
          if (glm::length(p - b.last) > 4.0f) ++b.respawns;
          b.last = p;
          b.finished = arrived(r->gameObject());
          all = all && b.finished;
        }
        return all;
      },
      10.0 + 150.0);
  return bots;
}

class Course : public ::testing::TestWithParam<const char*> {};

TEST_P(Course, EveryBotFinishesForSeedsOneToTwenty) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    std::string error;
    const auto bots = RaceBots(GetParam(), seed, error);
    ASSERT_EQ(bots.size(), 6u) << "seed " << seed << ": " << error;
    std::ostringstream said;
    int unfinished = 0;
    for (const auto& [name, b] : bots) {
      said << name << (b.finished ? " finished" : " did not finish") << " after " << b.respawns << " respawns; ";
      unfinished += b.finished ? 0 : 1;
    }
    EXPECT_EQ(unfinished, 0) << "seed " << seed << ": " << said.str();
  }
}

INSTANTIATE_TEST_SUITE_P(BotCompletion, Course,
                         ::testing::Values("CarreraBaldosas", "CarreraBarriles", "CarreraGrande", "CarreraMartillos"));

}  // namespace
}  // namespace pr
