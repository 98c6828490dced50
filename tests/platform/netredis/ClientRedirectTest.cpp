// The game's client following a redirect between two in-process ENet servers that share a
// Redis directory: a reservation that runs out before the player arrives is asked for once
// more, and the game sees only its join.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RedisProcess.h"
#include "platform/net/NetTestComponents.h"
#include "platform/net/enet/EnetNetwork.h"
#include "platform/net/enet/EnetRoomServer.h"
#include "platform/net/redis/RedisDirectory.h"

namespace pr {
namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

struct Pair {
  test::RedisProcess redis;
  std::vector<std::unique_ptr<EnetRoomServer>> servers;
  std::vector<std::unique_ptr<Engine>> peers;
  std::vector<Listener*> heard;

  // A port found free can be taken before the server binds it: then another is tried.
  void AddServer(const std::string& id, double reservationSeconds) {
    std::string error;
    for (int attempt = 0; attempt < 5; ++attempt) {
      const int port = FreeUdpPort();
      server::RedisDirectorySettings d;
      d.url = redis.url();
      d.serverId = id;
      d.publicAddress = "127.0.0.1:" + std::to_string(port);
      d.reservationSeconds = reservationSeconds;
      auto dir = server::RedisDirectory::Open(d, error);
      ASSERT_TRUE(dir) << error;
      EnetServerSettings s;
      s.port = static_cast<std::uint16_t>(port);
      s.core.location = id;
      s.core.gameVersion = "2.2.4";
      auto server = std::make_unique<EnetRoomServer>(s, std::move(dir));
      server->SetLog([](const std::string&) {});
      if (!server->Start(error)) continue;  // its directory leaves with it
      servers.push_back(std::move(server));
      return;
    }
    FAIL() << error;
  }
  Network& Peer(int server) {
    auto e = std::make_unique<Engine>(test::TestConfig(static_cast<std::uint64_t>(peers.size() + 1)));
    ServerSettings s;
    s.address = "127.0.0.1";
    s.port = servers[static_cast<std::size_t>(server)]->port();
    UseNetwork(*e, MakeOnlineNetwork(*e, s));
    Net(*e).SetGameVersion("2.2.4");
    SceneObject& menu = e->CreateObject("menu");
    heard.push_back(&menu.AddComponent<Listener>());
    peers.push_back(std::move(e));
    return Net(*peers.back());
  }
  bool Heard(std::size_t i, const std::string& what) const {
    const auto& s = heard[i]->seen;
    return std::find(s.begin(), s.end(), what) != s.end();
  }
  // `pause`: wall time between passes, so a path of several passes takes at least that many.
  bool Until(const std::function<bool()>& done, std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      for (auto& s : servers) s->Service(1);
      for (auto& e : peers) e->Tick();
      if (done()) return true;
      std::this_thread::sleep_for(pause);
    }
    return false;
  }
};

TEST(RedisRedirect, AReservationThatRanOutIsAskedForOnceMore) {
  Pair p;
  PR_START_REDIS(p.redis);
  p.AddServer("holder", 10);
  if (HasFatalFailure()) return;
  p.AddServer("front", 0.001);  // its reservations run out before anyone can use them
  if (HasFatalFailure()) return;
  Network& maker = p.Peer(0);
  Network& joiner = p.Peer(1);
  maker.ConnectUsingSettings();
  joiner.ConnectUsingSettings();
  ASSERT_TRUE(p.Until([&] { return maker.IsConnected() && joiner.IsConnected(); }));
  maker.CreateRoom("Far", RoomOptions{4, true, true});
  ASSERT_TRUE(p.Until([&] { return p.Heard(0, "joined"); }));
  ASSERT_TRUE(p.Until([&] { return p.servers[1]->core().ListedRooms().size() == 1; }));

  joiner.JoinRoom("Far");
  // The redirect, the connection to the holder and the reserved join take several passes of
  // 3 ms: the reservation of 1 ms is gone by then.
  ASSERT_TRUE(p.Until([&] { return p.Heard(1, "joined") || p.Heard(1, "join failed 7"); },
                      std::chrono::milliseconds(3)));
  EXPECT_TRUE(p.Heard(1, "joined"));
  EXPECT_EQ(joiner.CurrentRoom()->playerCount(), 2);
  EXPECT_EQ(std::count(p.heard[1]->seen.begin(), p.heard[1]->seen.end(), "connected"), 1);
  EXPECT_TRUE(test::Logged(*p.peers[1], "network: the seat reservation for room 'Far' has run out or was used; asking again"));
}

TEST(RedisRedirect, ARoomServerThatDoesNotAnswerFailsTheJoinClearly) {
  Pair p;
  PR_START_REDIS(p.redis);
  p.AddServer("front", 10);
  if (HasFatalFailure()) return;
  // A server registered in the directory whose address nobody answers at.
  server::RedisDirectorySettings d;
  d.url = p.redis.url();
  d.serverId = "ghost";
  d.publicAddress = "127.0.0.1:" + std::to_string(FreeUdpPort());
  std::string error;
  auto ghost = server::RedisDirectory::Open(d, error);
  ASSERT_TRUE(ghost) << error;
  bool claimed = false;
  ghost->Claim("Gone", "ghost", [&](const server::ClaimResult& r) { claimed = r.outcome == server::ClaimOutcome::Claimed; });
  ASSERT_TRUE(p.Until([&] {
    ghost->Poll();
    return claimed;
  }));
  ghost->Update(RoomInfo{"Gone", 1, 4, true, true, false});
  ASSERT_TRUE(p.Until([&] { return p.servers[0]->core().ListedRooms().size() == 1; }));

  Network& joiner = p.Peer(0);
  static_cast<EnetNetwork&>(joiner).SetTimeout(500);
  joiner.ConnectUsingSettings();
  ASSERT_TRUE(p.Until([&] { return joiner.IsConnected(); }));
  joiner.JoinRoom("Gone");
  ASSERT_TRUE(p.Until([&] { return p.Heard(0, "join failed 6"); }));
  EXPECT_TRUE(p.Heard(0, "disconnected"));
}

}  // namespace
}  // namespace pr
