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

}  // namespace
}  // namespace pr
