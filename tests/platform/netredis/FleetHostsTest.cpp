// Three `partyrace server` processes, Redis and the players as five hosts of the test's own
// (network namespaces on one bridge): a server cut off by nftables leaves the others'
// listings within its lease, its players are told they lost it, it keeps its rooms as a
// server that lost Redis does, and once the cut is lifted every listing is whole again.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <set>

#include "FleetProcess.h"
#include "NetLab.h"

namespace pr {
namespace {

using test::Fleet;
using test::FleetClock;
using test::Since;

struct Hosts {
  test::NetLab net;  // first made, last gone: everything below runs inside it
  Fleet fleet;
  ChildProcess redis;
};

// What a listing says: each room's name and the server that holds it.
std::set<std::string> Where(const std::vector<std::string>& lines) {
  std::set<std::string> out;
  for (const std::string& l : lines) {
    const auto j = nlohmann::json::parse(l, nullptr, false);
    if (j.is_object()) out.insert(j.value("name", "?") + "@" + j.value("server", "?"));
  }
  return out;
}

// The index of the first thing `heard` noted from `from` on that starts with `prefix`; -1: none.
long FirstFrom(const std::vector<std::string>& heard, std::size_t from, const std::string& prefix) {
  for (std::size_t i = from; i < heard.size(); ++i)
    if (heard[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
  return -1;
}

TEST(RedisFleetHosts, AServerCutOffLeavesTheListingItsPlayersAreToldAndTheListingsHeal) {
  if (test::RedisServerBinary().empty()) GTEST_SKIP() << "redis-server is not installed";
  Hosts h;
  if (const std::string why = h.net.Open("10.213.47"); !why.empty())
    GTEST_SKIP() << "no hosts of the test's own can be made here: " << why;
  const std::vector<std::pair<std::string, int>> hosts = {{"redis", 2}, {"a", 11}, {"b", 12}, {"c", 13},
                                                          {"players", 21}};
  for (const auto& [name, last] : hosts) {
    std::string error;
    ASSERT_TRUE(h.net.Host(name, last, error)) << error;
  }
  const std::string redisHost = h.net.Address(2);
  std::vector<std::string> argv = h.net.On("redis");
  argv.push_back(test::RedisServerBinary());
  for (const char* a : {"--port", "6379", "--save", "", "--appendonly", "no", "--protected-mode", "no", "--loglevel",
                        "warning", "--bind"})
    argv.push_back(a);
  argv.push_back(redisHost);
  std::string error;
  ASSERT_TRUE(h.redis.Start(argv, "/dev/null", error)) << error;

  // The test itself is a player host from here on: its clients' sockets live there.
  ASSERT_TRUE(h.net.Enter("players", error)) << error;
  bool up = false;
  for (int i = 0; i < 250 && !up; ++i) {
    redisContext* c = redisConnectWithTimeout(redisHost.c_str(), 6379, timeval{0, 200000});
    up = c && !c->err;
    if (c) redisFree(c);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(up) << "redis-server did not answer on " << redisHost;

  Fleet& f = h.fleet;
  f.redisUrl = "redis://" + redisHost + ":6379";
  const double lease = 2;
  const double silence = 5;  // a client's: a server that sends nothing for this long is lost
  for (const auto& [id, last] : std::vector<std::pair<std::string, int>>{{"a", 11}, {"b", 12}, {"c", 13}}) {
    // b holds its dropped players' seats long enough to have them when the cut is lifted;
    // binding every address of its host, it answers on its loopback too (what the cut spares).
    f.StartServer(id, lease, {"--grace-period", "120"}, h.net.On(id), h.net.Address(last), 7777,
                  id == "b" ? "0.0.0.0" : "");
    if (HasFatalFailure()) return;
  }
  Network& watcher = f.Peer(0);  // in a's lobby
  Network& owner = f.Peer(1);    // makes "Cut" on b
  Network& guest = f.Peer(2);    // joins "Cut" through c
  Network& stayer = f.Peer(2);   // makes "Stays" on c
  for (Network* n : {&watcher, &owner, &guest, &stayer}) n->ConnectUsingSettings();
  ASSERT_TRUE(f.Until([&] {
    return watcher.IsConnected() && owner.IsConnected() && guest.IsConnected() && stayer.IsConnected();
  }));
  watcher.JoinLobby();
  ASSERT_TRUE(f.Until([&] { return f.Heard(0, "lobby"); }));
  RoomOptions four;
  four.maxPlayers = 4;
  owner.CreateRoom("Cut", four);
  stayer.CreateRoom("Stays", four);
  // The guest joins what c's lobby shows it.
  guest.JoinLobby();
  ASSERT_TRUE(f.Until([&] { return f.Heard(0, "list Cut 1/4") && f.Heard(0, "list Stays 1/4") && f.Heard(2, "list Cut 1/4"); }))
      << f.Told();
  guest.JoinRoom("Cut");
  ASSERT_TRUE(f.Until([&] { return f.Heard(2, "joined") && f.Heard(0, "list Cut 2/4"); }))
      << f.Told() << "\n" << f.Log(0) << f.Log(1) << f.Log(2);
  EXPECT_EQ(static_cast<EnetNetwork&>(guest).ServerAddress(), f.Address(1));

  // b is cut off from everything: Redis, the other servers and its players.
  ASSERT_TRUE(h.net.Cut("b"));
  auto t0 = FleetClock::now();
  ASSERT_TRUE(f.Until([&] { return f.Heard(0, "list Cut 0/4 removed"); }, 4 * lease)) << "b's room stayed listed";
  const double gone = Since(t0);
  EXPECT_LE(gone, lease + 1.0);
  ASSERT_TRUE(f.Until([&] { return f.heard[1]->cause && f.heard[2]->cause; }, 3 * silence)) << "b's players were not told";
  const double told = Since(t0);
  EXPECT_LE(told, silence + 3.0);
  for (std::size_t i : {1u, 2u}) EXPECT_EQ(f.heard[i]->cause, DisconnectCause::ConnectionLost);
  // The others go on.
  EXPECT_FALSE(f.Heard(0, "list Stays 0/4 removed"));
  EXPECT_FALSE(f.heard[3]->cause.has_value());
  // b runs on as a server that lost Redis: it keeps its room and its players' seats.
  ASSERT_TRUE(f.Until([&] { return f.Log(1).find("lost Redis at " + f.redisUrl) != std::string::npos; }, 10))
      << f.Log(1);
  EXPECT_TRUE(f.servers[1]->running());
  // Asked on its own host: it lists only its own room, and makes no new one.
  EXPECT_EQ(Where(f.Rooms("127.0.0.1:7777", h.net.On("b"))), std::set<std::string>{"Cut@b"});
  ChildProcess create;
  std::vector<std::string> online = h.net.On("b");
  for (const char* a : {PR_PARTYRACE_BIN, "online", "--server", "127.0.0.1:7777", "--create", "New"}) online.push_back(a);
  const std::string createLog = f.logs[1] + ".online";
  ASSERT_TRUE(create.Start(online, createLog, error)) << error;
  ASSERT_TRUE(create.WaitExit(FleetClock::now() + std::chrono::seconds(60)));
  create.ReadLines();
  std::string said;
  for (const auto& l : create.lines()) said += l + "\n";
  EXPECT_NE(said.find("the room directory cannot be reached"), std::string::npos) << said;
  std::filesystem::remove(createLog);

  const std::size_t mark = f.heard[0]->seen.size();
  ASSERT_TRUE(h.net.Lift("b"));
  t0 = FleetClock::now();
  // b is back in Redis: its room (its seats held) is listed again in a's lobby.
  ASSERT_TRUE(f.Until([&] { return FirstFrom(f.heard[0]->seen, mark, "list Cut 2/4") >= 0; }, 20)) << f.Log(1);
  const double healed = Since(t0);
  EXPECT_NE(f.Log(1).find("is back"), std::string::npos) << f.Log(1);
  // Every server lists the same rooms, each where it lives, and nothing that none holds.
  const std::set<std::string> expected = {"Cut@b", "Stays@c"};
  std::vector<std::set<std::string>> seen(3);
  for (int round = 0; round < 20; ++round) {
    for (std::size_t i = 0; i < 3; ++i) seen[i] = Where(f.Rooms(i, h.net.On("players")));
    if (seen[0] == expected && seen[1] == expected && seen[2] == expected) break;
    f.Until([] { return false; }, 0.5);
  }
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(seen[i], expected) << "listing through server " << i;
  std::printf("[ times ] cut-off server's room left another's listing %.3f s after the cut (lease %.1f s); its "
              "players told %.3f s after it; listed again %.3f s after the cut was lifted\n",
              gone, lease, told, healed);
}

}  // namespace
}  // namespace pr
