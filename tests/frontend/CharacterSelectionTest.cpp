/*
 * Checks how a player picks a character in the menu and how that choice reaches the rig in a
 * course. The carousel starts from the stored preference, its arrows step over locked characters,
 * and each change also updates a number kept per engine, which the rig reads to choose its skin.
 * Only confirming writes the preference back, so an unconfirmed choice lasts into a course but not
 * into the next visit to the menu. Preferences must be set before the menu loads, because the
 * carousel reads them as it starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/CharacterSelecingameOffline.h"
#include "frontend/CharacterSelection.h"
#include "platform/store/Prefs.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

// A menu scene "Menu": a carousel over characters C0..C<n-1>; the tags say which are locked.
void RegisterMenu(Engine& e, std::vector<std::string> tags) {
  // The tags are copied into the builder because it runs at each load, and one test opens the menu
  // twice.
  e.RegisterScene("Menu", [tags](Engine& en) {
    SceneObject& chars = en.CreateObject("Characters");
    for (std::size_t i = 0; i < tags.size(); ++i)
      test::MakeObject(en, "C" + std::to_string(i), Vec3(0), &chars.transform(), tags[i]);
    en.CreateObject("Carousel").AddComponent<CharacterSelection>().characters = &chars;
  });
}

CharacterSelection& OpenMenu(Engine& e) {
  // EXPECT is used because the fatal ASSERT macros only work in functions that return void.
  EXPECT_TRUE(e.LoadSceneNow("Menu"));
  e.Tick();  // Start
  return *e.FindObjectOfType<CharacterSelection>();
}

// The only active character of the carousel, -1 when none or several are.
int Shown(const CharacterSelection& c) {
  // Two active characters would be as wrong as none, so both give -1, which matches no expected
  // index.
  int shown = -1;
  for (std::size_t i = 0; i < c.characterList.size(); ++i) {
    if (!c.characterList[i]->activeSelf()) continue;
    if (shown != -1) return -1;
    shown = static_cast<int>(i);
  }
  return shown;
}

// Only 0 and 3 are free. A step right from 0 skips 1 and 2 and lands on 3; the next skips 4 and
// wraps round to 0.
const std::vector<std::string> kFreeZeroAndThree = {"Untagged", "Locked", "Locked", "Untagged", "Locked"};

TEST(CharacterSelection, ArrowsSkipLockedCharactersAndWrapBothWays) {
  // Each entry of expected is the index after the move at the same place in moves, so "RR" from 0
  // must give 3 and then 0.
  const struct {
    int stored;
    std::string moves;  // R = ToggleRight, L = ToggleLeft
    std::vector<int> expected;
  } cases[] = {
      {0, "RR", {3, 0}},
      {0, "L", {3}},
      {0, "LL", {3, 0}},
      {3, "R", {0}},
      {3, "L", {0}},
      {4, "R", {0}},  // a stored locked character is shown, stepping away skips it
      {4, "L", {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("stored " + std::to_string(c.stored) + ", moves " + c.moves);
    Engine e(test::TestConfig());
    e.prefs().SetInt("CharacterSelected", c.stored);
    RegisterMenu(e, kFreeZeroAndThree);
    CharacterSelection& sel = OpenMenu(e);
    EXPECT_EQ(Shown(sel), c.stored);
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      c.moves[i] == 'R' ? sel.ToggleRight() : sel.ToggleLeft();
      EXPECT_EQ(sel.index, c.expected[i]);
      EXPECT_EQ(Shown(sel), c.expected[i]);
      // The number read by the courses follows every step at once, while the stored preference
      // checked after the loop stays as it was.
      EXPECT_EQ(CharacterSelection::NumCharacter(e), c.expected[i]);
    }
    EXPECT_EQ(e.prefs().GetInt("CharacterSelected"), c.stored) << "stepping stores nothing";
  }
}

TEST(CharacterSelection, OwnedFlagsUnlockOnlyWhenOne) {
  Engine e(test::TestConfig());
  // A flag of 0 and a missing flag must read alike: vs3 is written as 0 and vs4 is not written at
  // all, and both come out as 0 below.
  e.prefs().SetInt("vs3", 0);
  e.prefs().SetInt("vs1", 1);
  e.prefs().SetInt("vs2", 2);  // not 1: not owned
  RegisterMenu(e, {"Untagged", "Locked", "Locked", "Locked", "Locked"});
  CharacterSelection& sel = OpenMenu(e);
  EXPECT_EQ(sel.vss, (std::vector<std::int32_t>{0, 1, 2, 0, 0}));
  EXPECT_EQ(sel.characterList[1]->tag(), "Untagged");
  EXPECT_EQ(sel.characterList[2]->tag(), "Locked");
  std::vector<int> visited;
  for (int i = 0; i < 4; ++i) {
    sel.ToggleRight();
    visited.push_back(sel.index);
  }
  // Flag vs1 frees character 1, so the arrows alternate between 0 and 1 and skip 2, whose flag is
  // 2, along with 3 and 4.
  EXPECT_EQ(visited, (std::vector<int>{1, 0, 1, 0}));
}

TEST(CharacterSelection, ConfirmStoresTheChoiceAndTheNextVisitShowsIt) {
  Engine e(test::TestConfig());
  e.prefs().SetInt("CharacterSelected", 3);
  RegisterMenu(e, kFreeZeroAndThree);
  EXPECT_EQ(CharacterSelection::NumCharacter(e), 0) << "0 until a carousel comes up, whatever is stored";
  CharacterSelection& sel = OpenMenu(e);
  EXPECT_EQ(CharacterSelection::NumCharacter(e), 3);
  sel.ToggleRight();  // 0, not confirmed
  EXPECT_EQ(CharacterSelection::NumCharacter(e), 0) << "the courses use the character shown";
  // Stepping right from 3 skipped 4 and reached 0 without confirming, so opening the menu again
  // must return to the stored 3.
  CharacterSelection& again = OpenMenu(e);
  EXPECT_EQ(Shown(again), 3);
  EXPECT_EQ(CharacterSelection::NumCharacter(e), 3);
  again.ToggleRight();
  again.Confirm();
  EXPECT_EQ(e.prefs().GetInt("CharacterSelected"), 0);
  EXPECT_EQ(CharacterSelection::NumCharacter(e), 0);
  Engine other(test::TestConfig());
  EXPECT_EQ(CharacterSelection::NumCharacter(other), 0) << "each device has its own";
}

TEST(CharacterSelection, StoredChoiceOutsideTheCharactersFallsBackToZero) {
  // With five characters the valid range is 0 to 4, so 5 is the first value past the end and -1
  // the first before the start.
  for (int stored : {5, -1, 1000}) {
    SCOPED_TRACE(stored);
    Engine e(test::TestConfig());
    e.prefs().SetInt("CharacterSelected", stored);
    RegisterMenu(e, kFreeZeroAndThree);
    CharacterSelection& sel = OpenMenu(e);
    EXPECT_EQ(Shown(sel), 0);
    EXPECT_EQ(CharacterSelection::NumCharacter(e), 0);
    EXPECT_TRUE(e.log().HasSubstring("stored CharacterSelected " + std::to_string(stored) + " is not a character"));
    // The fallback has to move the index as well as the picture: a step right from 0 lands on 3.
    sel.ToggleRight();
    EXPECT_EQ(sel.index, 3);
  }
}

TEST(CharacterSelection, ArrowsStayPutWhenEveryCharacterIsLockedOrThereAreNone) {
  Engine e(test::TestConfig());
  e.prefs().SetInt("CharacterSelected", 1);
  RegisterMenu(e, {"Locked", "Locked", "Locked"});
  CharacterSelection& sel = OpenMenu(e);
  // With no free character the search has to end after going round, leave the index at 1 and keep
  // that locked character on show.
  sel.ToggleRight();
  sel.ToggleLeft();
  EXPECT_EQ(sel.index, 1);
  EXPECT_EQ(Shown(sel), 1);
  EXPECT_TRUE(e.log().HasSubstring("every character is locked"));

  Engine empty(test::TestConfig());
  RegisterMenu(empty, {});
  CharacterSelection& none = OpenMenu(empty);
  // With an empty list there is nothing to step to or wrap around, so all three calls must return
  // and leave the index at 0.
  none.ToggleLeft();
  none.ToggleRight();
  none.Confirm();
  EXPECT_EQ(none.index, 0);
}

// An offline player rig with one skin child per character.
CharacterSelecingameOffline& MakeRig(Engine& e, int skins) {
  Engine::BuildScope scope(e);
  SceneObject& rig = e.CreateObject("PlayerRig");
  auto& c = rig.AddComponent<CharacterSelecingameOffline>();
  // Skins are added in character order, because the chosen number is used directly as an index
  // into this list.
  for (int i = 0; i < skins; ++i) c.skins.emplace_back(e.CreateObject("Skin" + std::to_string(i), &rig.transform()));
  return c;
}

TEST(CharacterSelecingameOffline, RigWearsTheChosenSkin) {
  const struct {
    int numCharacter, worn;
    // True where the number is outside the five skins: 5 and -1 both fall back to skin 0 and log
    // exactly one error.
    bool fault;
  } cases[] = {{0, 0, false}, {2, 2, false}, {4, 4, false}, {5, 0, true}, {-1, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numCharacter);
    Engine e(test::TestConfig());
    // Written before the first tick, when the rig picks its skin; no carousel is needed for it.
    CharacterSelection::NumCharacter(e) = c.numCharacter;
    CharacterSelecingameOffline& rig = MakeRig(e, 5);
    e.Tick();
    EXPECT_EQ(rig.characterSelect, c.worn);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.skins[i]->activeSelf(), i == c.worn) << "skin " << i;
    EXPECT_EQ(e.log().ErrorCount(), c.fault ? 1u : 0u);
  }
}

TEST(CharacterSelecingameOffline, CarouselChoiceReachesTheCourse) {
  Engine e(test::TestConfig());
  RegisterMenu(e, kFreeZeroAndThree);
  e.RegisterScene("Course", [](Engine& en) { MakeRig(en, 5); });
  // Nothing is stored, so the menu opens on 0. A step left wraps to the locked 4, skips it and
  // stops at 3, and that number must survive the change of scene.
  OpenMenu(e).ToggleLeft();  // 3, not confirmed
  ASSERT_TRUE(e.LoadSceneNow("Course"));
  e.Tick();
  auto* rig = e.FindObjectOfType<CharacterSelecingameOffline>();
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->characterSelect, 3);
  EXPECT_TRUE(rig->skins[3]->activeSelf());
  EXPECT_FALSE(rig->skins[0]->activeSelf());
}

}  // namespace
}  // namespace pr
