// Three `partyrace server` processes behind one Redis, with real clients: a room made on one
// is listed on the others and joined through a third (the client follows the redirect), and
// a process killed with SIGKILL leaves every listing within its lease.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "FleetProcess.h"

namespace pr {
namespace {

using test::Fleet;
using test::Since;
using Clock = std::chrono::steady_clock;

TEST(RedisFleet, JoinThroughAnotherProcessAndAKilledProcessLeavesTheListing) {
  Fleet f;
  PR_START_REDIS(f.redis);
  const double lease = 2;
  for (const char* id : {"a", "b", "c"}) {
    f.StartServer(id, lease);
    if (HasFatalFailure()) return;
  }
  Network& maker = f.Peer(0);    // on a
  Network& watcher = f.Peer(2);  // in c's lobby
  Network& joiner = f.Peer(2);   // joins through c
  for (Network* n : {&maker, &watcher, &joiner}) n->ConnectUsingSettings();
  ASSERT_TRUE(f.Until([&] { return maker.IsConnected() && watcher.IsConnected() && joiner.IsConnected(); }));
  watcher.JoinLobby();
  ASSERT_TRUE(f.Until([&] { return f.Heard(1, "lobby"); }));

  RoomOptions four;
  four.maxPlayers = 4;
  auto t0 = Clock::now();
  maker.CreateRoom("Far", four);
  ASSERT_TRUE(f.Until([&] { return f.Heard(1, "list Far 1/4"); }));
  const double listed = Since(t0);

  t0 = Clock::now();
  joiner.JoinRoom("Far");
  ASSERT_TRUE(f.Until([&] { return f.Heard(2, "joined"); }));
  const double joined = Since(t0);
  EXPECT_FALSE(f.Heard(2, "disconnected"));
  EXPECT_EQ(f.heard[2]->seen.front(), "connected");
  EXPECT_EQ(std::count(f.heard[2]->seen.begin(), f.heard[2]->seen.end(), "connected"), 1);
  EXPECT_EQ(joiner.CurrentRoom()->playerCount(), 2);
  EXPECT_EQ(static_cast<EnetNetwork&>(joiner).ServerAddress(), "127.0.0.1:" + std::to_string(f.ports[0]));
  ASSERT_TRUE(f.Until([&] { return f.Heard(0, "entered 2") && f.Heard(1, "list Far 2/4"); }));

  // What an operator sees through any of them: the room, its players and where it lives.
  const std::vector<std::string> shown = f.Rooms(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("\"name\":\"Far\""), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("\"players\":2"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("\"server\":\"a\""), std::string::npos) << shown[0];

  // A room on b, listed in c's lobby; b dies without a word.
  Network& doomed = f.Peer(1);
  doomed.ConnectUsingSettings();
  ASSERT_TRUE(f.Until([&] { return doomed.IsConnected(); }));
  doomed.CreateRoom("Doomed", four);
  ASSERT_TRUE(f.Until([&] { return f.Heard(1, "list Doomed 1/4"); }));
  t0 = Clock::now();
  f.servers[1]->Signal(SIGKILL);
  ASSERT_TRUE(f.Until([&] { return f.Heard(1, "list Doomed 0/4 removed"); }, 3 * lease));
  const double gone = Since(t0);
  EXPECT_LE(gone, lease + 0.5);
  // The others go on: the room on a is still listed and its name still taken.
  EXPECT_FALSE(f.Heard(1, "list Far 0/4 removed"));
  std::printf("[ times ] listed on another process %.3f s; joined through a third %.3f s; "
              "killed process's room left the listing %.3f s after SIGKILL (lease %.1f s)\n",
              listed, joined, gone, lease);
  // Its name is free again.
  Network& again = f.Peer(0);
  again.ConnectUsingSettings();
  ASSERT_TRUE(f.Until([&] { return again.IsConnected(); }));
  again.CreateRoom("Doomed", four);
  ASSERT_TRUE(f.Until([&] { return f.Heard(4, "created"); }));
}

// A process that stalls past its lease (stopped, starved) is dropped by the others like a dead
// one; when it goes on, its lease renewal finds the lease had run out, and its rooms are
// listed again at once, not only at the next full read.
TEST(RedisFleet, AProcessThatStalledPastItsLeaseIsListedAgainWhenItGoesOn) {
  Fleet f;
  PR_START_REDIS(f.redis);
  const double lease = 1;
  for (const char* id : {"a", "b"}) {
    f.StartServer(id, lease);
    if (HasFatalFailure()) return;
  }
  Network& watcher = f.Peer(0);
  Network& owner = f.Peer(1);
  for (Network* n : {&watcher, &owner}) n->ConnectUsingSettings();
  ASSERT_TRUE(f.Until([&] { return watcher.IsConnected() && owner.IsConnected(); }));
  watcher.JoinLobby();
  RoomOptions four;
  four.maxPlayers = 4;
  owner.CreateRoom("Stall", four);
  ASSERT_TRUE(f.Until([&] { return f.Heard(0, "list Stall 1/4"); })) << f.Told();
  f.servers[1]->Signal(SIGSTOP);
  const bool dropped = f.Until([&] { return f.Heard(0, "list Stall 0/4 removed"); }, 4 * lease);
  f.servers[1]->Signal(SIGCONT);
  ASSERT_TRUE(dropped) << f.Told();
  const std::size_t mark = f.heard[0]->seen.size();
  // Well within the full read of every 30 s.
  ASSERT_TRUE(f.Until([&] {
    const auto& seen = f.heard[0]->seen;
    return std::find(seen.begin() + static_cast<std::ptrdiff_t>(mark), seen.end(), "list Stall 1/4") != seen.end();
  }, 10)) << f.Told() << f.Log(1);
  EXPECT_NE(f.Log(1).find("lease had run out"), std::string::npos) << f.Log(1);
}

// A fleet manager drains a process (SIGUSR1) before stopping it: it makes no new rooms, its
// room plays on (listed, joinable through another process, shown draining), and once that
// room ends the process leaves the directory and exits 0, its name free again.
TEST(RedisFleet, ADrainedProcessMakesNoNewRoomsAndStopsWhenItsLastRoomEnds) {
  Fleet f;
  PR_START_REDIS(f.redis);
  for (const char* id : {"a", "b"}) {
    f.StartServer(id, 2);
    if (HasFatalFailure()) return;
  }
  Network& watcher = f.Peer(0);
  Network& owner = f.Peer(1);
  Network& late = f.Peer(1);
  Network& joiner = f.Peer(0);
  for (Network* n : {&watcher, &owner, &late, &joiner}) n->ConnectUsingSettings();
  ASSERT_TRUE(f.Until([&] { return watcher.IsConnected() && owner.IsConnected() && late.IsConnected() && joiner.IsConnected(); }));
  watcher.JoinLobby();
  joiner.JoinLobby();
  RoomOptions four;
  four.maxPlayers = 4;
  owner.CreateRoom("Last", four);
  ASSERT_TRUE(f.Until([&] { return f.Heard(0, "list Last 1/4") && f.Heard(3, "list Last 1/4"); })) << f.Told();

  f.servers[1]->Signal(SIGUSR1);
  ASSERT_TRUE(f.Until([&] { return f.Log(1).find("draining: no new rooms here; 1 rooms play on") != std::string::npos; }))
      << f.Log(1);
  late.CreateRoom("New", four);
  ASSERT_TRUE(f.Until([&] { return f.Heard(2, "create failed 8"); })) << f.Told();
  EXPECT_NE(f.heard[2]->failures.back().find("draining"), std::string::npos) << f.heard[2]->failures.back();
  // Its room is still what a player expects: joinable from another process.
  joiner.JoinRoom("Last");
  ASSERT_TRUE(f.Until([&] { return f.Heard(3, "joined"); })) << f.Told();
  EXPECT_EQ(static_cast<EnetNetwork&>(joiner).ServerAddress(), f.Address(1));
  // Both processes show it draining.
  for (std::size_t i : {0u, 1u}) {
    std::vector<std::string> shown;
    for (int round = 0; round < 20; ++round) {
      shown = f.Rooms(i);
      if (shown.size() == 1 && shown[0].find("\"state\":\"draining\"") != std::string::npos) break;
      f.Until([] { return false; }, 0.2);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("\"state\":\"draining\""), std::string::npos) << shown[0];
  }
  EXPECT_TRUE(f.servers[1]->running());

  // The last room ends: the process leaves, and its room's name is free again.
  owner.LeaveRoom();
  joiner.LeaveRoom();
  ASSERT_TRUE(f.Until([&] { return !f.servers[1]->running(); })) << f.Log(1);
  EXPECT_EQ(f.servers[1]->exitCode(), 0);
  EXPECT_NE(f.Log(1).find("drained: no room is left"), std::string::npos) << f.Log(1);
  ASSERT_TRUE(f.Until([&] { return f.Heard(0, "list Last 0/4 removed"); })) << f.Told();
  Network& again = f.Peer(0);
  again.ConnectUsingSettings();
  ASSERT_TRUE(f.Until([&] { return again.IsConnected(); }));
  again.CreateRoom("Last", four);
  ASSERT_TRUE(f.Until([&] { return f.Heard(4, "created"); })) << f.Told();
}

// With a deadline the drain ends there: the rooms still playing end, the players are told.
TEST(RedisFleet, ADrainEndsAtItsDeadlineWithRoomsStillPlaying) {
  Fleet f;
  PR_START_REDIS(f.redis);
  f.StartServer("a", 2, {"--drain-seconds", "1"});
  if (HasFatalFailure()) return;
  Network& owner = f.Peer(0);
  owner.ConnectUsingSettings();
  ASSERT_TRUE(f.Until([&] { return owner.IsConnected(); }));
  owner.CreateRoom("Long", RoomOptions{});
  ASSERT_TRUE(f.Until([&] { return f.Heard(0, "created"); })) << f.Told();
  f.servers[0]->Signal(SIGUSR1);
  ASSERT_TRUE(f.Until([&] { return !f.servers[0]->running() && f.Heard(0, "disconnected"); }, 15)) << f.Told();
  EXPECT_EQ(f.servers[0]->exitCode(), 0);
  EXPECT_NE(f.Log(0).find("drained: the drain deadline passed with 1 rooms still playing"), std::string::npos)
      << f.Log(0);
}

}  // namespace
}  // namespace pr
