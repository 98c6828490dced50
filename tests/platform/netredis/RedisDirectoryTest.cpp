// Three room cores sharing one Redis, in this process: listings, claims, redirects and their
// reservations, random joins, odd names, and Redis going away and coming back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "RedisProcess.h"
#include "platform/net/redis/RedisDirectory.h"
#include "platform/net/server/RoomCore.h"

namespace pr::server {
namespace {

using Clock = std::chrono::steady_clock;

struct Recorder : CoreOutput {
  std::map<ConnId, std::vector<ServerMessage>> to;
  std::vector<std::string> log;
  void Send(std::span<const ConnId> conns, const ServerMessage& m) override {
    for (ConnId c : conns) to[c].push_back(m);
  }
  void Close(ConnId) override {}
  void Log(const std::string& line) override { log.push_back(line); }
  template <typename T>
  const T* Last(ConnId c) const {
    auto it = to.find(c);
    if (it == to.end()) return nullptr;
    for (auto m = it->second.rbegin(); m != it->second.rend(); ++m)
      if (const T* t = std::get_if<T>(&*m)) return t;
    return nullptr;
  }
  // The listing a lobby member has now, from its list updates in order.
  std::map<std::string, RoomInfo> Lobby(ConnId c) const {
    std::map<std::string, RoomInfo> rooms;
    auto it = to.find(c);
    if (it == to.end()) return rooms;
    for (const auto& m : it->second)
      if (const auto* u = std::get_if<RoomListUpdate>(&m))
        for (const RoomInfo& r : u->rooms) {
          if (r.removedFromList)
            rooms.erase(r.name);
          else
            rooms[r.name] = r;
        }
    return rooms;
  }
};

struct Server {
  Recorder out;
  std::unique_ptr<RoomCore> core;
  RedisDirectory* directory = nullptr;
  std::vector<std::string> log;

  Server(const std::string& url, const std::string& id, int port) {
    RedisDirectorySettings d;
    d.url = url;
    d.prefix = "test";
    d.serverId = id;
    d.publicAddress = "127.0.0.1:" + std::to_string(port);
    // Well past the stalls of a loaded machine: a lease run out mid-test lets a second server
    // take a name, or drops a listing the test waits for.
    d.leaseSeconds = 5;
    d.log = [this](const std::string& l) { log.push_back(l); };
    std::string error;
    auto dir = RedisDirectory::Open(d, error);
    EXPECT_TRUE(dir) << error;
    directory = dir.get();
    CoreSettings s;
    s.location = id;
    s.seed = 5;
    core = std::make_unique<RoomCore>(s, out, std::move(dir));
  }
  ConnId Connect(const std::string& nick) {
    const ConnId c = core->Opened();
    core->Receive(c, Hello{kProtocolVersion, "", nick});
    return c;
  }
};

struct Fleet {
  test::RedisProcess redis;
  std::vector<std::unique_ptr<Server>> servers;
  void Start(int n) {
    for (int i = 0; i < n; ++i)
      servers.push_back(std::make_unique<Server>(redis.url(), std::string(1, char('A' + i)), 7000 + i));
  }
  Server& operator[](int i) { return *servers[static_cast<std::size_t>(i)]; }
  bool Until(const std::function<bool()>& done, double seconds = 5) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
      for (auto& s : servers)
        if (s) s->core->PollDirectory();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Asks server `i` through `c` to create `name`, for a refusal; nullptr when none came.
  const RequestFailed* RefusedCreate(int i, ConnId c, const std::string& name) {
    Server& s = (*this)[i];
    s.core->Receive(c, CreateRoomRequest{name, 8, true, true});
    if (!Until([&] { return s.out.Last<RequestFailed>(c) != nullptr; })) return nullptr;
    return s.out.Last<RequestFailed>(c);
  }
};

TEST(RedisDirectory, ARoomOfOneServerIsListedEverywhereAndJoinedThroughAnother) {
  Fleet f;
  PR_START_REDIS(f.redis);
  f.Start(3);
  const ConnId lobbyB = f[1].Connect("watcher");
  f[1].core->Receive(lobbyB, JoinLobbyRequest{});
  const ConnId maker = f[0].Connect("maker");
  f[0].core->Receive(maker, CreateRoomRequest{"Far", 4, true, true});
  ASSERT_TRUE(f.Until([&] { return f[0].out.Last<RoomJoined>(maker) != nullptr; }));
  // B's lobby member gets the delta; C's directory knows the room and where it lives.
  ASSERT_TRUE(f.Until([&] { return f[1].out.Lobby(lobbyB).count("Far") == 1; }));
  EXPECT_EQ(f[1].out.Lobby(lobbyB)["Far"].playerCount, 1);
  ASSERT_TRUE(f.Until([&] { return f[2].core->ListedRooms().size() == 1; }));

  const ConnId joiner = f[2].Connect("joiner");
  f[2].core->Receive(joiner, JoinRoomRequest{"Far"});
  ASSERT_TRUE(f.Until([&] { return f[2].out.Last<Redirect>(joiner) != nullptr; }));
  const Redirect r = *f[2].out.Last<Redirect>(joiner);
  EXPECT_EQ(r.address, "127.0.0.1:7000");
  EXPECT_EQ(r.name, "Far");

  // At the holder the reservation seats the player once; a second use is refused.
  const ConnId there = f[0].Connect("joiner");
  f[0].core->Receive(there, JoinReservedRequest{"Far", r.reservation});
  ASSERT_TRUE(f.Until([&] { return f[0].out.Last<RoomJoined>(there) != nullptr; }));
  EXPECT_EQ(f[0].core->StatsOf("Far").players, 2u);
  ASSERT_TRUE(f.Until([&] { return f[1].out.Lobby(lobbyB)["Far"].playerCount == 2; }));
  const ConnId again = f[0].Connect("thief");
  f[0].core->Receive(again, JoinReservedRequest{"Far", r.reservation});
  ASSERT_TRUE(f.Until([&] { return f[0].out.Last<RequestFailed>(again) != nullptr; }));
  EXPECT_EQ(f[0].out.Last<RequestFailed>(again)->code, NetErrorCode::InvalidRequest);
  // Made-up reservations are refused without becoming a key.
  for (const std::string& fake : std::vector<std::string>{"", "*", "resv:*", std::string(32, 'z'), std::string(4000, 'a')}) {
    const ConnId c = f[0].Connect("faker");
    f[0].core->Receive(c, JoinReservedRequest{"Far", fake});
    ASSERT_TRUE(f.Until([&] { return f[0].out.Last<RequestFailed>(c) != nullptr; })) << fake;
  }
  EXPECT_EQ(f[0].core->StatsOf("Far").players, 2u);

  // The room's end leaves every listing.
  f[0].core->Receive(maker, LeaveRoomRequest{});
  f[0].core->Receive(there, LeaveRoomRequest{});
  ASSERT_TRUE(f.Until([&] { return f[1].out.Lobby(lobbyB).empty() && f[2].core->ListedRooms().empty(); }));
}

TEST(RedisDirectory, OneNameCreatedOnTwoServersAtOnceMakesOneRoom) {
  Fleet f;
  PR_START_REDIS(f.redis);
  f.Start(3);
  for (int round = 0; round < 5; ++round) {
    const std::string name = "Same " + std::to_string(round);
    std::vector<ConnId> c;
    for (int i = 0; i < 3; ++i) c.push_back(f[i].Connect("p"));
    for (int i = 0; i < 3; ++i) f[i].core->Receive(c[static_cast<std::size_t>(i)], CreateRoomRequest{name, 8, true, true});
    auto answered = [&](int i) {
      const ConnId id = c[static_cast<std::size_t>(i)];
      return f[i].out.Last<RoomJoined>(id) || f[i].out.Last<RequestFailed>(id);
    };
    ASSERT_TRUE(f.Until([&] { return answered(0) && answered(1) && answered(2); }));
    int made = 0;
    for (int i = 0; i < 3; ++i) {
      const ConnId id = c[static_cast<std::size_t>(i)];
      if (f[i].out.Last<RoomJoined>(id)) {
        ++made;
      } else {
        EXPECT_EQ(f[i].out.Last<RequestFailed>(id)->code, NetErrorCode::RoomAlreadyExists);
      }
    }
    EXPECT_EQ(made, 1) << name;
  }
}

TEST(RedisDirectory, JoinOrCreatesOfOneNameWhileItIsClaimedAllEndInTheOneRoom) {
  Fleet f;
  PR_START_REDIS(f.redis);
  f.Start(2);
  // Eight players of one server ask at once, before the first claim is answered: one claim
  // and one room for all of them.
  std::vector<ConnId> c;
  for (int i = 0; i < 8; ++i) c.push_back(f[0].Connect("p"));
  for (ConnId id : c) f[0].core->Receive(id, JoinOrCreateRequest{"Busy", 8, true, true});
  ASSERT_TRUE(f.Until([&] {
    for (ConnId id : c)
      if (!f[0].out.Last<RoomJoined>(id)) return false;
    return true;
  }));
  EXPECT_EQ(f[0].core->RoomCount(), 1u);
  EXPECT_EQ(f[0].core->StatsOf("Busy").players, 8u);
  EXPECT_TRUE(f[0].out.Last<RoomJoined>(c[0])->created);
  // The other server knows it full once the listing says so, and refuses at once.
  ASSERT_TRUE(f.Until([&] {
    const auto rooms = f[1].core->ListedRooms();
    return rooms.size() == 1 && rooms[0].playerCount == 8;
  }));
  const ConnId other = f[1].Connect("q");
  f[1].core->Receive(other, JoinOrCreateRequest{"Busy", 9, true, true});
  ASSERT_TRUE(f.Until([&] { return f[1].out.Last<RequestFailed>(other) != nullptr; }));
  EXPECT_EQ(f[1].out.Last<RequestFailed>(other)->code, NetErrorCode::RoomFull);
}

TEST(RedisDirectory, RandomJoinsTakeTheOldestJoinableRoomOfAnyServer) {
  Fleet f;
  PR_START_REDIS(f.redis);
  f.Start(3);
  const ConnId a = f[0].Connect("a");
  f[0].core->Receive(a, CreateRoomRequest{"Old", 2, true, true});
  ASSERT_TRUE(f.Until([&] { return f[0].out.Last<RoomJoined>(a) != nullptr; }));
  const ConnId b = f[1].Connect("b");
  f[1].core->Receive(b, CreateRoomRequest{"New", 3, true, true});
  ASSERT_TRUE(f.Until([&] { return f[1].out.Last<RoomJoined>(b) != nullptr; }));
  ASSERT_TRUE(f.Until([&] { return f[2].core->ListedRooms().size() == 2; }));

  // Random joins on C: the first goes to A's room (older), which is then full; the next to B's.
  auto randomJoin = [&](const std::string& expectAddress) {
    const ConnId c = f[2].Connect("r");
    f[2].core->Receive(c, JoinRandomRequest{});
    ASSERT_TRUE(f.Until([&] { return f[2].out.Last<Redirect>(c) != nullptr; }));
    const Redirect r = *f[2].out.Last<Redirect>(c);
    EXPECT_EQ(r.address, expectAddress);
    EXPECT_EQ(r.request, RequestKind::JoinRandom);
    Server& holder = r.address == "127.0.0.1:7000" ? f[0] : f[1];
    const ConnId there = holder.Connect("r");
    holder.core->Receive(there, JoinReservedRequest{r.name, r.reservation});
    ASSERT_TRUE(f.Until([&] { return holder.out.Last<RoomJoined>(there) != nullptr; }));
  };
  randomJoin("127.0.0.1:7000");
  ASSERT_TRUE(f.Until([&] {
    auto rooms = f[2].core->ListedRooms();
    return rooms.size() == 2 && rooms[0].playerCount == 2;
  }));
  randomJoin("127.0.0.1:7001");
  randomJoin("127.0.0.1:7001");
  ASSERT_TRUE(f.Until([&] { return f[2].core->ListedRooms()[1].playerCount == 3; }));
  const ConnId none = f[2].Connect("late");
  f[2].core->Receive(none, JoinRandomRequest{});
  ASSERT_TRUE(f.Until([&] { return f[2].out.Last<RequestFailed>(none) != nullptr; }));
  EXPECT_EQ(f[2].out.Last<RequestFailed>(none)->code, NetErrorCode::NoRoomFound);
}

TEST(RedisDirectory, ANameFullOfRedisSyntaxIsJustAName) {
  Fleet f;
  PR_START_REDIS(f.redis);
  f.Start(2);
  const ConnId lobby = f[1].Connect("watcher");
  f[1].core->Receive(lobby, JoinLobbyRequest{});
  const std::vector<std::string> names = {"*", "{tag} room", "a b\r\nFLUSHALL\r\n", "test:names", "\n\n", "é ✓"};
  std::vector<ConnId> makers;
  for (const auto& n : names) {
    makers.push_back(f[0].Connect("m"));
    f[0].core->Receive(makers.back(), CreateRoomRequest{n, 8, true, true});
  }
  ASSERT_TRUE(f.Until([&] { return f[1].out.Lobby(lobby).size() == names.size(); }));
  for (const auto& n : names) {
    EXPECT_EQ(f[1].out.Lobby(lobby).count(n), 1u) << n;
    // And claimed: the same name elsewhere is refused.
    const ConnId c = f[1].Connect("x");
    const RequestFailed* failed = f.RefusedCreate(1, c, n);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, NetErrorCode::RoomAlreadyExists) << n;
  }
  EXPECT_TRUE(f.redis.Ping());  // still there, nothing flushed
}

TEST(RedisDirectory, ListingsHealWhenRedisComesBack) {
  Fleet f;
  PR_START_REDIS(f.redis);
  f.Start(2);
  const ConnId a = f[0].Connect("a");
  f[0].core->Receive(a, CreateRoomRequest{"Kept", 8, true, true});
  ASSERT_TRUE(f.Until([&] { return f[1].core->ListedRooms().size() == 1; }));

  f.redis.Stop();
  // Each keeps its own rooms, lists only them, and makes no new ones.
  ASSERT_TRUE(f.Until([&] { return !f[0].directory->available() && !f[1].directory->available(); }));
  EXPECT_TRUE(f[1].core->ListedRooms().empty());
  EXPECT_EQ(f[0].core->ListedRooms().size(), 1u);
  EXPECT_EQ(f[0].core->StatsOf("Kept").players, 1u);
  const ConnId refused = f[1].Connect("b");
  const RequestFailed* noDirectory = f.RefusedCreate(1, refused, "New");
  ASSERT_TRUE(noDirectory);
  EXPECT_NE(noDirectory->message.find("directory"), std::string::npos);

  std::string error;
  ASSERT_TRUE(f.redis.Start(error)) << error;  // the same port, empty
  ASSERT_TRUE(f.Until([&] { return f[1].core->ListedRooms().size() == 1; }, 10));
  EXPECT_EQ(f[1].core->ListedRooms()[0].name, "Kept");
  // Its name is claimed again: another server cannot take it.
  const ConnId b = f[1].Connect("b");
  const RequestFailed* taken = f.RefusedCreate(1, b, "Kept");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->code, NetErrorCode::RoomAlreadyExists);
}

// A's lease runs out (as in a stall) and B makes a room of the name A's room has. A keeps its
// room, unlisted, and nothing it does with it stands in for B's room elsewhere.
TEST(RedisDirectory, ARoomWhoseNameWasTakenWhileItsServerWasAwayNeverStandsInForTheOther) {
  Fleet f;
  PR_START_REDIS(f.redis);
  f.Start(3);
  const ConnId a = f[0].Connect("a");
  f[0].core->Receive(a, CreateRoomRequest{"Twice", 8, true, true});
  ASSERT_TRUE(f.Until([&] { return f[2].core->ListedRooms().size() == 1; }));
  redisContext* redis = redisConnect("127.0.0.1", f.redis.port());
  ASSERT_TRUE(redis && !redis->err);
  const ConnId b = f[1].Connect("b");
  // A renews its lease every quarter of it; should it do so between the delete and B's
  // claim, B is refused and it is tried again.
  for (int attempt = 0; attempt < 5 && !f[1].out.Last<RoomJoined>(b); ++attempt) {
    freeReplyObject(redisCommand(redis, "DEL test:lease:A"));
    f[1].core->Receive(b, CreateRoomRequest{"Twice", 8, true, true});
    ASSERT_TRUE(f.Until([&] { return f[1].out.Last<RoomJoined>(b) || f[1].out.Last<RequestFailed>(b); }));
    f[1].out.to[b].clear();
    if (f[1].core->HasRoom("Twice")) break;
  }
  redisFree(redis);
  ASSERT_TRUE(f[1].core->HasRoom("Twice"));
  auto onB = [&] {
    const auto e = f[2].core->directory().Find("Twice");
    return e && e->location == "B";
  };
  // A's next renewal finds its lease gone, publishes again and finds the name taken.
  ASSERT_TRUE(f.Until([&] {
    for (const auto& l : f[0].log)
      if (l.find("'Twice' was claimed by another server") != std::string::npos) return true;
    return false;
  }));
  EXPECT_TRUE(f[0].core->ListedRooms().empty());
  EXPECT_TRUE(f[0].core->HasRoom("Twice"));
  // A's room changes and ends; then a room A publishes, heard after all of that.
  const ConnId a2 = f[0].Connect("a2");
  f[0].core->Receive(a2, JoinRoomRequest{"Twice"});
  EXPECT_EQ(f[0].core->StatsOf("Twice").players, 2u);
  f[0].core->Receive(a, LeaveRoomRequest{});
  f[0].core->Receive(a2, LeaveRoomRequest{});
  EXPECT_FALSE(f[0].core->HasRoom("Twice"));
  const ConnId a3 = f[0].Connect("a3");
  f[0].core->Receive(a3, CreateRoomRequest{"After", 8, true, true});
  ASSERT_TRUE(f.Until([&] { return f[2].core->directory().Find("After").has_value(); }));
  EXPECT_TRUE(onB());
  ASSERT_EQ(f[2].core->ListedRooms().size(), 2u);
  EXPECT_EQ(f[2].core->directory().Find("Twice")->info.playerCount, 1);
}

TEST(RedisDirectory, TwoDatabasesOfOneRedisAreTwoDeployments) {
  Fleet f;
  PR_START_REDIS(f.redis);
  // The same prefix and the same server ids on databases 0 and 1.
  f.Start(2);
  for (int i = 0; i < 2; ++i)
    f.servers.push_back(std::make_unique<Server>(f.redis.url() + "/1", std::string(1, char('A' + i)), 7100 + i));
  auto make = [&](int server, const std::string& name) {
    const ConnId c = f[server].Connect("m");
    f[server].core->Receive(c, CreateRoomRequest{name, 8, true, true});
    return c;
  };
  auto names = [&](int server) {
    std::vector<std::string> out;
    for (const RoomInfo& r : f[server].core->ListedRooms()) out.push_back(r.name);
    return out;
  };
  using Names = std::vector<std::string>;
  make(0, "Zero");
  ASSERT_TRUE(f.Until([&] { return names(1) == Names{"Zero"}; }));
  make(2, "One");
  ASSERT_TRUE(f.Until([&] { return names(3) == Names{"One"}; }));
  EXPECT_EQ(names(1), Names{"Zero"});
  // A of database 0 stops (and says so on its channel); database 1's A and its room go on.
  f.servers[0].reset();
  ASSERT_TRUE(f.Until([&] { return names(1).empty(); }));
  make(2, "Later");
  ASSERT_TRUE(f.Until([&] { return names(3).size() == 2; }));
  EXPECT_EQ(names(3), (Names{"One", "Later"}));
}

TEST(RedisDirectory, ABadUrlOrNoRedisIsAClearError) {
  struct Case {
    std::string url;
    std::string says;
  };
  const int closed = FreeTcpPort();
  for (const Case& c : std::vector<Case>{{"http://127.0.0.1:6379", "not a Redis URL"},
                                         {"redis://127.0.0.1:99999", "not a port"},
                                         {"redis://127.0.0.1:6379/x", "not a database"},
                                         {"redis://:6379", "names no host"},
                                         {"redis://127.0.0.1:" + std::to_string(closed),
                                          "cannot reach the room directory at redis://127.0.0.1:" +
                                              std::to_string(closed)}}) {
    RedisDirectorySettings d;
    d.url = c.url;
    d.serverId = "A";
    d.publicAddress = "127.0.0.1:1";
    std::string error;
    EXPECT_EQ(RedisDirectory::Open(d, error), nullptr) << c.url;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.url << ": " << error;
  }
}

}  // namespace
}  // namespace pr::server
