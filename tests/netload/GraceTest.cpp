// Seats held for dropped players run out each at its own time, however often the clock is
// advanced (the server advances it for every packet).
#include <gtest/gtest.h>

#include "platform/net/server/RoomCore.h"

namespace pr::server {
namespace {

struct Recorder : CoreOutput {
  std::vector<int> left;  // actors announced as gone, in order
  void Send(std::span<const ConnId>, const ServerMessage& m) override {
    if (const auto* l = std::get_if<PlayerLeft>(&m)) left.push_back(l->actor);
  }
  void Close(ConnId) override {}
  void Log(const std::string&) override {}
};

TEST(RoomCoreGrace, HeldSeatsExpireEachAtItsOwnTime) {
  Recorder out;
  CoreSettings s;
  s.gracePeriod = 10;
  s.seed = 3;
  RoomCore core(s, out);
  std::vector<ConnId> c;
  for (int i = 0; i < 4; ++i) {
    c.push_back(core.Opened());
    core.Receive(c.back(), Hello{kProtocolVersion, "", "p" + std::to_string(i)});
    core.Receive(c.back(), JoinOrCreateRequest{"R", 8, true, true});
  }
  ASSERT_EQ(core.StatsOf("R").players, 4u);
  core.Advance(1);
  core.Closed(c[1], true);  // actor 2 held until 11
  core.Advance(4);
  core.Closed(c[2], true);  // actor 3 held until 14
  // Many small steps, as packets arrive.
  for (double t = 4; t < 10.95; t += 0.05) core.Advance(t);
  EXPECT_TRUE(out.left.empty());
  EXPECT_EQ(core.StatsOf("R").inactive, 2u);
  core.Advance(11.0);
  EXPECT_EQ(out.left, (std::vector<int>{2}));
  for (double t = 11; t < 13.95; t += 0.05) core.Advance(t);
  EXPECT_EQ(out.left, (std::vector<int>{2}));
  core.Advance(14.0);
  EXPECT_EQ(out.left, (std::vector<int>{2, 3}));
  EXPECT_EQ(core.StatsOf("R").players, 2u);
  EXPECT_EQ(core.StatsOf("R").inactive, 0u);

  // A seat dropped after a scan found none held still runs out.
  core.Advance(20);
  core.Closed(c[3], true);
  core.Advance(29.9);
  EXPECT_EQ(core.StatsOf("R").inactive, 1u);
  core.Advance(30.1);
  EXPECT_EQ(out.left, (std::vector<int>{2, 3, 4}));
}

}  // namespace
}  // namespace pr::server
