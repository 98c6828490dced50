/*
 * Runs the online race clock on three peers in one room and checks that they agree on the time.
 * RegisterCourse builds a small scene, OnlineRoom joins the peers in it, and Watch ticks them
 * while recording the displayed time as one falling number. The first peer begins as master; the
 * others follow its clock, and peer 1 takes over when it leaves. The last test feeds OnViewStream
 * by hand to pin down what a value of the wrong type does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/NetworkView.h"
#include "platform/ui/Widgets.h"
#include "race/TimePlay.h"
#include "survival/OnlineRoom.h"

namespace pr {
namespace {

// A course with the online clock on a networked object, lobby time 0:05.
void RegisterCourse(Engine& e) {
  e.RegisterScene("Course", [](Engine& en) {
    Engine::BuildScope scope(en);
    SceneObject& display = test::MakeObject(en, "Tiempo");
    auto& text = display.AddComponent<Text>();
    SceneObject& clock = test::MakeObject(en, "Timer");
    clock.SetTag("Timer");
    clock.AddComponent<NetworkView>();
    auto& t = clock.AddComponent<TimePlay>();
    // A five-second lobby takes six steps to reach the race: 0:05 down to 0:00, then 2:30.
    t.segundos = 5;
    t.timeActual = &text;
    t.obstaculoInicial = &test::MakeObject(en, "Obstaculo");
    t.Objetivo = &test::MakeObject(en, "Objetivo");
  });
}

// Dereferences the lookup without a check, so the peer must already have the course loaded.
TimePlay& Clock(Engine& e) { return *e.FindObjectOfType<TimePlay>(); }

// Remaining seconds of the whole course as one countdown: lobby, then the race's 2:30.
int Remaining(const TimePlay& c) { return (c.GetFinLoby() ? 0 : 151) + c.GetM() * 60 + c.GetS(); }

// Runs the room and records, per peer, every distinct time shown (as Remaining).
struct Shown {
  std::vector<std::vector<int>> seen;
  // Appends to `seen`, so a second call continues the earlier lists unless the caller clears them.
  // A peer equal to `skip` is neither ticked nor read.
  void Watch(test::OnlineRoom& room, double seconds, int skip = -1) {
    seen.resize(static_cast<std::size_t>(room.size()));
    // Sixty frames per second, with 0.5 added so the cast rounds to nearest: 2.5 seconds gives 150
    // frames.
    for (int f = 0; f < static_cast<int>(seconds * 60.0 + 0.5); ++f) {
      for (int i = 0; i < room.size(); ++i) {
        if (i == skip) continue;
        room[i].Tick();
        auto& v = seen[static_cast<std::size_t>(i)];
        // Lobby 0:00 reads as 151 and race 2:30 as 150, so the changeover is also a step of one.
        const int r = Remaining(Clock(room[i]));
        if (v.empty() || v.back() != r) v.push_back(r);
      }
    }
  }
};

// Each change of the display is one second less: nothing skipped, nothing counted twice.
void ExpectSteadyCountdown(const std::vector<int>& seen) {
  // Starts at the second entry, so a list with fewer than two entries passes; callers check the
  // length first.
  for (std::size_t k = 1; k < seen.size(); ++k)
    EXPECT_EQ(seen[k], seen[k - 1] - 1) << "step " << k << " of the countdown";
}

TEST(OnlineClock, OnlyTheMasterAdvancesAndClosesTheRoomAtTheLobbysEnd) {
  test::OnlineRoom room(3, RegisterCourse);
  RoomOptions six;
  // Larger than the three peers, so the later drop to 3 shows that the room was resized.
  six.maxPlayers = 6;
  room.Meet("Course", room.size(), six);
  room.Run(3);
  for (int i = 0; i < room.size(); ++i) {
    ASSERT_TRUE(Net(room[i]).InRoom()) << i;
    ASSERT_TRUE(room[i].FindObjectOfType<TimePlay>()) << i;
  }

  // Up to the last lobby second, the room stays open.
  ASSERT_TRUE(room[0].RunUntil([&] { return Clock(room[0]).GetTimeActual() == "0:00"; }, 7.0));
  for (int i = 0; i < room.size(); ++i) EXPECT_EQ(Net(room[i]).CurrentRoom()->maxPlayers(), 6) << i;
  EXPECT_TRUE(Net(room[0]).CurrentRoom()->isOpen());
  EXPECT_FALSE(Clock(room[0]).obstaculoInicial->activeSelf());
  // The tick that shows 2:30 closes the room at the count of players.
  ASSERT_TRUE(room[0].RunUntil([&] { return Clock(room[0]).GetFinLoby(); }, 2.0));
  EXPECT_EQ(Clock(room[0]).GetTimeActual(), "2:30");
  const Room& r = *Net(room[0]).CurrentRoom();
  EXPECT_EQ(r.maxPlayers(), 3);
  EXPECT_FALSE(r.isOpen());
  EXPECT_FALSE(r.isVisible());
  EXPECT_TRUE(room.hub->ListedRooms().empty());

  // Until here just the master's engine was run past the meeting; now all peers run, so the
  // followers can receive the closed room and the clock.
  room.RunFor(2.5);
  EXPECT_TRUE(room[0].log().Has("masterClient True"));
  for (int i = 1; i < room.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    EXPECT_EQ(Net(room[i]).CurrentRoom()->maxPlayers(), 3);
    EXPECT_FALSE(Net(room[i]).CurrentRoom()->isOpen());
    EXPECT_TRUE(room[i].log().Has("masterClient False"));
    EXPECT_FALSE(room[i].log().Has("masterClient True"));
    EXPECT_TRUE(Clock(room[i]).GetFinLoby());
    EXPECT_NEAR(Remaining(Clock(room[i])), Remaining(Clock(room[0])), 1) << "the master's time, from the stream";
  }
}

// The master leaves at `leaveAfter` seconds; the next master goes on from the values it read.
void MasterLeaves(double leaveAfter) {
  test::OnlineRoom room(3, RegisterCourse);
  room.Gather("Course");
  Shown shown;
  shown.Watch(room, leaveAfter);
  // Read from peer 1, which becomes the next master, as the reference for both remaining peers.
  const int before = Remaining(Clock(room[1]));
  Net(room[0]).LeaveRoom();
  // Drops the times seen under the old master, so front() below is the first one shown after the
  // leave.
  shown.seen[1].clear();
  shown.seen[2].clear();
  shown.Watch(room, 4.0, /*skip=*/0);
  ASSERT_TRUE(Net(room[1]).IsMasterClient());
  EXPECT_TRUE(room[1].log().Has("masterClient True"));
  for (int i = 1; i < room.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    const auto& seen = shown.seen[static_cast<std::size_t>(i)];
    ASSERT_GE(seen.size(), 3u) << "the clock goes on";
    EXPECT_LE(seen.front(), before) << "never back to the lobby's start";
    ExpectSteadyCountdown(seen);
    // Four seconds were watched, so the countdown should be about four lower; one second of slack
    // covers where the tick falls.
    EXPECT_NEAR(seen.back(), before - 4, 1);
  }
}

// After 2.5 seconds the five-second lobby is still counting; the 8.5 seconds used below lie past
// its six steps, in the race.
TEST(OnlineClock, TheNextMasterGoesOnWhenTheMasterLeavesDuringTheLobby) { MasterLeaves(2.5); }
TEST(OnlineClock, TheNextMasterGoesOnWhenTheMasterLeavesDuringTheRace) { MasterLeaves(8.5); }

TEST(OnlineClock, AStreamValueOfTheWrongKindKeepsWhatWasReadAndLeavesTheDisplay) {
  test::OnlineRoom room(1, RegisterCourse);
  room.Gather("Course");
  TimePlay& c = Clock(room[0]);
  const std::string shown = c.GetTimeActual();
  // The stream order is seconds, minutes, lobby flag. The float stands where an integer minute is
  // expected, so 17 is kept as the seconds but the display is not redrawn.
  ViewStream bad = ViewStream::ForReading({StreamValue(17), StreamValue(1.5f), StreamValue(true)});
  c.OnViewStream(bad);
  EXPECT_EQ(c.GetS(), 17);
  EXPECT_EQ(c.GetTimeActual(), shown);
  // The same order with the right types: 7 seconds and 1 minute show as 1:07.
  ViewStream good = ViewStream::ForReading({StreamValue(7), StreamValue(1), StreamValue(true)});
  c.OnViewStream(good);
  EXPECT_EQ(c.GetTimeActual(), "1:07");
  EXPECT_TRUE(c.GetFinLoby());
}

}  // namespace
}  // namespace pr
