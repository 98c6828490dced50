/*
 * Breaks bot, spawner and hook setups on purpose and checks that each fault is contained. A fault
 * is looked for in two places: in what the component type's validate function reports, and in the
 * log once the engine runs or a respawn is attempted. A bot with a fault has to stay where it is,
 * even after a hit or a fall that would set a sound one walking. The working respawn is tested as
 * well, as the measure for the failing ones.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "BotCourse.h"
#include "bots/PruebaCodigoIaMobin.h"

namespace pr {
namespace {

using test::BotCourse;
using test::CourseLayout;
using test::TestBot;

// The validate function is optional; a type without one yields an empty list. Field and reason are
// joined as "field: reason", the form the expected texts below are written in.
std::vector<std::string> FaultsOf(const Component& c) {
  Validation v;
  if (c.type().validate) c.type().validate(c, v);
  std::vector<std::string> out;
  for (const auto& f : v.faults()) out.push_back(f.field + ": " + f.reason);
  return out;
}

// Matches part of a fault, so a test may name just the field or just the telling words.
bool HasFault(const std::vector<std::string>& faults, const std::string& part) {
  for (const auto& f : faults)
    if (f.find(part) != std::string::npos) return true;
  return false;
}

float Flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Each broken setup is reported by validation, and at play time the bot is held still
// with the fault logged, without a crash.
TEST(BotSetupFaults, BrokenTaskSetupIsReportedAndHoldsTheBot) {
  // Each case changes one thing on a working bot. The short route keeps the first 20 waypoints,
  // one fewer than required; the others clear a single reference. Validation and the running task
  // word the same fault differently, hence two texts.
  const struct {
    const char* name;
    std::function<void(BotCourse&, TestBot&)> breakIt;
    const char* fault;
    const char* logged;
  } cases[] = {
      {"short route", [](BotCourse&, TestBot& b) { b.run->RutaA = SharedTransformList(std::vector<Ref<Transform>>(
                                                       b.run->RutaA.Get().begin(), b.run->RutaA.Get().begin() + 20)); },
       "RutaA: needs at least 21 waypoints, has 20", "route RutaA needs at least 21 waypoints"},
      {"no clock", [](BotCourse&, TestBot& b) { b.run->scTime.Reset(); }, "scTime: is not set", "no race clock"},
      {"no spawner", [](BotCourse&, TestBot& b) { b.run->scSpawnBot.Reset(); }, "scSpawnBot: is not set",
       "no respawn points"},
      {"no skin", [](BotCourse&, TestBot& b) { b.run->scskin.Reset(); }, "scskin: is not set", "no skin component"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    BotCourse c(e, CourseLayout{.lobbySeconds = 0});
    auto& fall = c.AddTrigger("Below", "Suelo", Vec3(30, -20, 0), Vec3(1));
    auto& hammer = c.AddTrigger("Mazo", "MazoGolpe", Vec3(20, 0, 0), Vec3(1));
    TestBot b = c.AddBot(0);
    // Done before the engine first runs, so the task already starts with the broken setup.
    k.breakIt(c, b);
    EXPECT_TRUE(HasFault(FaultsOf(*b.run), k.fault));
    const Vec3 start = b.root->transform().position();
    e.RunFor(3.0);
    EXPECT_LT(Flat(b.root->transform().position(), start), 0.05f) << "a broken bot stays put";
    // A finished hit and a respawn both release a healthy bot, so these two events test that the
    // hold outlasts them.
    test::Enter(hammer, b);
    test::Enter(fall, b);  // a fall still brings it back where it can stand
    // Read again because the fall may have moved the bot to a respawn point.
    const Vec3 back = b.root->transform().position();
    e.RunFor(3.0);
    EXPECT_LT(Flat(b.root->transform().position(), back), 0.05f) << "and it stays put there";
    EXPECT_TRUE(b.agent->isStopped);
    EXPECT_TRUE(e.log().HasSubstring(k.logged));
    EXPECT_TRUE(e.log().HasSubstring("the bot is held still"));
  }
}

// Three respawn points give entries 0 to 2, while the scene has a checkpoint numbered 7. The fault
// belongs to the spawner, so the running task's own validation stays empty.
TEST(BotSetupFaults, CheckpointWithoutRespawnPointIsReportedAndHoldsTheBot) {
  Engine e;
  BotCourse c(e, CourseLayout{.lobbySeconds = 0, .respawnPoints = 3});
  auto& cp7 = c.AddTrigger("7", "CheckPoint", Vec3(30, 0, 0), Vec3(1));
  auto& fall = c.AddTrigger("Below", "Suelo", Vec3(30, -20, 0), Vec3(1));
  TestBot b = c.AddBot(0);
  EXPECT_TRUE(HasFault(FaultsOf(*b.spawn), "checkpoint 7"));
  EXPECT_TRUE(FaultsOf(*b.run).empty());
  e.RunFor(1.0);
  test::Enter(cp7, b);
  const Vec3 at = b.root->transform().position();
  test::Enter(fall, b);
  // The failed respawn stops the spawner, and the task takes over that stop, so both flags are
  // checked.
  EXPECT_TRUE(b.spawn->stop);
  EXPECT_TRUE(b.run->Stop);
  EXPECT_TRUE(e.log().HasSubstring("pointSpawns has no entry 7"));
  e.RunFor(1.0);  // it slides to a halt where it was
  // The bot was walking when it was stopped, so up to 2 m of slide is accepted before the strict
  // check on standing still.
  EXPECT_LT(Flat(b.root->transform().position(), at), 2.0f);
  const Vec3 halted = b.root->transform().position();
  e.RunFor(2.0);
  EXPECT_LT(Flat(b.root->transform().position(), halted), 0.05f);
  EXPECT_TRUE(b.agent->isStopped);
}

TEST(SpawnBot, PlacesTheBotAtTheEntryKeepingItsRotation) {
  for (int entry : {0, 1, 3}) {
    SCOPED_TRACE("entry " + std::to_string(entry));
    Engine e;
    BotCourse c(e);
    TestBot b = c.AddBot(0, Vec3(4, 0, 40));
    e.RunFor(0.5);
    // The bot is turned, switched off and stopped in both flags first, so each check below can
    // pass only if RespawnIA restored that state and kept the 135 degree heading.
    b.root->transform().SetEulerAngles(Vec3(0, 135, 0));
    b.root->SetActive(false);
    b.agent->isStopped = true;
    b.spawn->stop = true;
    b.spawn->indexIa = entry;
    b.spawn->RespawnIA();
    EXPECT_TRUE(b.root->activeSelf());
    EXPECT_FALSE(b.spawn->stop);
    EXPECT_FALSE(b.agent->isStopped);
    EXPECT_LT(Flat(b.root->transform().position(), c.respawns[entry]->position()), 1e-4f);
    EXPECT_NEAR(b.root->transform().eulerAngles().y, 135.0f, 0.01f);
  }
}

// Covers an index past the end, a negative index and a missing bot. In each case the spawner sets
// stop and leaves the bot near its start.
TEST(SpawnBot, MissingPointOrBotIsLoggedAndHolds) {
  const struct {
    int entry;
    bool dropBot;
    const char* logged;
  } cases[] = {{9, false, "pointSpawns has no entry 9"}, {-1, false, "pointSpawns has no entry -1"}, {0, true, "no bot set in Ia"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.logged);
    Engine e;
    BotCourse c(e);
    TestBot b = c.AddBot(0, Vec3(4, 0, 40));
    e.RunFor(0.2);
    if (k.dropBot) b.spawn->Ia.Reset();
    b.spawn->indexIa = k.entry;
    b.spawn->RespawnIA();
    EXPECT_TRUE(b.spawn->stop);
    EXPECT_LT(Flat(b.root->transform().position(), Vec3(4, 0, 40)), 0.2f);
    EXPECT_TRUE(e.log().HasSubstring(k.logged));
  }
  // Both faults are set at once, to show that validation does not end at the first one. For
  // pointSpawns only the field name is checked, not the reason.
  Engine e;
  BotCourse c(e);
  TestBot b = c.AddBot(0);
  b.spawn->Ia.Reset();
  b.spawn->pointSpawns.clear();
  EXPECT_TRUE(HasFault(FaultsOf(*b.spawn), "Ia: is not set"));
  EXPECT_TRUE(HasFault(FaultsOf(*b.spawn), "pointSpawns: "));
}

// The three targets are an object with Locomotion, one without, and none at all; only the first
// may leave the hook enabled.
TEST(PruebaCodigoIaMobin, StaysOnOnlyForACharacterWithLocomotion) {
  Engine e;
  SceneObject& character = e.CreateObject("Character");
  auto& loc = character.AddComponent<Locomotion>();
  SceneObject& plain = e.CreateObject("Plain");
  const struct {
    SceneObject* target;
    bool enabled;
  } cases[] = {{&character, true}, {&plain, false}, {nullptr, false}};
  std::vector<PruebaCodigoIaMobin*> hooks;
  for (const auto& k : cases) {
    auto& h = e.CreateObject("Hook").AddComponent<PruebaCodigoIaMobin>();
    h.m_Character = k.target;
    hooks.push_back(&h);
  }
  // The hooks decide in this tick, after their targets have been assigned.
  e.Tick();
  for (std::size_t i = 0; i < hooks.size(); ++i) EXPECT_EQ(hooks[i]->enabled(), cases[i].enabled) << i;
  // The hook also keeps the component it found, which must be the very one on the character.
  EXPECT_EQ(hooks[0]->m_CharacterLocomotion.Get(), &loc);
}

}  // namespace
}  // namespace pr
