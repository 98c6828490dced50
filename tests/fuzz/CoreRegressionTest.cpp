// Room core cases the fuzz targets turned up.
#include <gtest/gtest.h>

#include "platform/net/server/RoomCore.h"

namespace pr::server {
namespace {

struct Answers : CoreOutput {
  std::map<ConnId, std::vector<ServerMessage>> to;
  void Send(std::span<const ConnId> conns, const ServerMessage& m) override {
    for (ConnId c : conns) to[c].push_back(m);
  }
  void Close(ConnId) override {}
  void Log(const std::string&) override {}
  template <typename T>
  const T* Last(ConnId c) const {
    auto it = to.find(c);
    return it == to.end() || it->second.empty() ? nullptr : std::get_if<T>(&it->second.back());
  }
};

// From core-ops: a room made without a maximum holds at most the server's players per room;
// a random join went past that, because it skipped the admission a join by name makes.
TEST(CoreRegression, RandomJoinKeepsTheServersPlayerCap) {
  Answers out;
  CoreSettings s;
  s.maxPlayersPerRoom = 2;
  s.seed = 5;
  RoomCore core(s, out);
  auto player = [&](const char* nick) {
    const ConnId c = core.Opened();
    core.Receive(c, Hello{kProtocolVersion, "", nick});
    return c;
  };
  const ConnId a = player("a"), b = player("b"), c = player("c");
  core.Receive(a, CreateRoomRequest{"Open", 0, true, true});
  core.Receive(b, JoinRandomRequest{});
  ASSERT_TRUE(out.Last<RoomJoined>(b));
  core.Receive(c, JoinRandomRequest{});
  const auto* failed = out.Last<RequestFailed>(c);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, NetErrorCode::NoRoomFound);
  EXPECT_EQ(core.StatsOf("Open").players, 2u);

  // Another room with a seat left is still found behind the full one.
  const ConnId d = player("d");
  core.Receive(d, CreateRoomRequest{"Second", 2, true, true});
  core.Receive(c, JoinRandomRequest{});
  ASSERT_TRUE(out.Last<RoomJoined>(c));
  EXPECT_EQ(out.Last<RoomJoined>(c)->name, "Second");
}

}  // namespace
}  // namespace pr::server
