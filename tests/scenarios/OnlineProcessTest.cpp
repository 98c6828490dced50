// Online play as separate processes over real UDP on 127.0.0.1: a `partyrace server` child
// on a port it picks itself and headless `partyrace online` clients. Every wait is on what
// the children print, with a deadline; every child is stopped by its pid.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/Commands.h"
#include "app/online/LossyRelay.h"
#include "app/online/RoomCommand.h"
#include "support/TempDir.h"

namespace pr {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Peers must share a pace; this one keeps a whole course to seconds of wall time.
constexpr const char* kSpeed = "8";
constexpr auto kRaceDeadline = std::chrono::seconds(150);

std::string ContentDir() {
  const char* d = std::getenv("PR_CONTENT_DIR");
  return d && *d ? d : "content";
}

class OnlineProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    work = test::FreshTestDir("pr_online");
  }
  void TearDown() override {
    clients.clear();  // kills what still runs
    if (server) {
      server->process.Signal(SIGTERM);
      if (!server->process.WaitExit(Clock::now() + std::chrono::seconds(5))) server->process.Signal(SIGKILL);
    }
    fs::remove_all(work);
  }
  void StartServer(std::vector<std::string> args = {}) {
    for (std::string& a : ServerArgsForPace(std::stod(kSpeed))) args.push_back(std::move(a));
    std::string error;
    server = pr::StartServer(PR_PARTYRACE_BIN, work.string(), args, error);
    ASSERT_TRUE(server) << error;
  }
  ClientChild& Start(int seat, std::vector<std::string> extra = {}, int port = 0) {
    extra.insert(extra.end(), {"--speed", kSpeed});
    std::string error;
    auto c = StartClient(PR_PARTYRACE_BIN, ContentDir(), port ? port : server->port,
                         PeerArgs(work.string(), seat, 7, extra), work.string(), error);
    EXPECT_TRUE(c) << error;
    clients.push_back(std::move(c));
    return *clients.back();
  }
  std::vector<ClientChild*> All() const {
    std::vector<ClientChild*> out;
    for (const auto& c : clients) out.push_back(c.get());
    return out;
  }
  bool Until(const std::function<bool()>& done, std::chrono::seconds limit = kRaceDeadline) {
    return WaitClients(All(), done, Clock::now() + limit, server.get());
  }
  // Waits until `c` prints an event of `kind` or ends; the event, or null when it ended without.
  const nlohmann::json* Await(ClientChild& c, const char* kind) {
    Until([&] { return c.First(kind) || !c.process.running(); });
    return c.First(kind);
  }
  // Seats 1 and 2 join the room that `master` (seat 0) made, and the race begins; false
  // (with the reason reported) when it does not.
  ::testing::AssertionResult ThreeRacing(ClientChild& master) {
    if (!Await(master, "joined")) return ::testing::AssertionFailure() << Why(master);
    Start(1);
    Start(2);
    if (!Until([&] { return clients[1]->First("room_closed") && clients[2]->First("room_closed"); }))
      return ::testing::AssertionFailure() << Why(*clients[1]);
    return ::testing::AssertionSuccess();
  }
  bool AllEnded() {
    return Until([&] {
      return std::none_of(clients.begin(), clients.end(), [](const auto& c) { return c->process.running(); });
    });
  }
  static std::string Why(ClientChild& c) {
    std::string events;
    for (const auto& e : c.events) events += e.dump() + "\n";
    return c.name + " printed:\n" + events + "and said:\n" + c.StderrText();
  }

  fs::path work;
  std::unique_ptr<ServerChild> server;
  std::vector<std::unique_ptr<ClientChild>> clients;
};

// Four players: the first makes the room by quick play, two follow it, the fourth joins later
// in the lobby. Each finishes with a result; the room closes and leaves the list when the
// lobby ends; each one's points are what its own place is worth; every peer shows every
// character with its owner's name and chosen skin.
TEST_F(OnlineProcess, FourClientsRaceOneRoomToTheEnd) {
  StartServer();
  ClientChild& first = Start(0);
  ASSERT_TRUE(Await(first, "joined")) << Why(first);
  const std::string room = (*first.First("joined"))["room"];
  Start(1);
  Start(2);
  ASSERT_TRUE(Until([&] { return clients[1]->First("course") && clients[2]->First("course"); }));
  ClientChild& late = Start(3);
  // Once the lobby is over the room takes nobody: a fifth player finds it neither listed nor open.
  ASSERT_TRUE(Until([&] { return first.First("room_closed") != nullptr; })) << Why(first);
  ClientChild& fifth = Start(4, {"--join", room});
  ASSERT_TRUE(AllEnded());

  EXPECT_EQ(fifth.process.exitCode(), 5) << Why(fifth);
  for (int i = 0; i < 4; ++i) {
    ClientChild& c = *clients[static_cast<std::size_t>(i)];
    ASSERT_EQ(c.process.exitCode(), 0) << Why(c);
    const nlohmann::json* joined = c.First("joined");
    const nlohmann::json* result = c.First("result");
    const nlohmann::json* closed = c.First("room_closed");
    ASSERT_TRUE(joined && result && closed) << Why(c);
    EXPECT_EQ((*joined)["room"], room);
    EXPECT_EQ((*closed)["visible"], false) << Why(c);
    EXPECT_EQ((*result)["points"], (*result)["expected"]) << Why(c);
    // Its own arrival is the one its place says.
    const auto arrivals = c.All("arrival");
    if ((*result)["arrived"] == true) {
      const int place = (*result)["place"];
      ASSERT_GE(static_cast<int>(arrivals.size()), place) << Why(c);
      EXPECT_EQ((*arrivals[static_cast<std::size_t>(place - 1)])["own"], true) << Why(c);
    }
    EXPECT_EQ((*result)["labels_ok"], true) << Why(c);
    EXPECT_EQ((*result)["clock_back"], 0) << Why(c);
    // Every character, the late joiner's view included, wears its owner's choice (seat i wears i).
    const std::string rigs = (*result)["rigs"];
    for (int seat = 0; seat < 4; ++seat)
      EXPECT_NE(rigs.find(":" + PeerNames()[static_cast<std::size_t>(seat)] + ":"), std::string::npos)
          << c.name << " sees " << rigs;
  }
  const std::string lateRigs = (*late.First("result"))["rigs"];
  for (int seat = 0; seat < 3; ++seat) {
    const std::string label = ":" + PeerNames()[static_cast<std::size_t>(seat)] + ":";
    const auto at = lateRigs.find(label);
    ASSERT_NE(at, std::string::npos) << lateRigs;
    const std::string skins = lateRigs.substr(at + label.size(), lateRigs.find(',', at) - at - label.size());
    EXPECT_NE(("+" + skins + "+").find("+" + std::to_string(seat) + "+"), std::string::npos) << lateRigs;
  }
  // All four saw the same characters arrive, in one order, with places 1 to 4 each shown once.
  const std::vector<ClientChild*> four = {clients[0].get(), clients[1].get(), clients[2].get(), clients[3].get()};
  const RoomOutcome o = CompareRoom(four);
  std::ostringstream table;
  PrintRoom(table, four, o);
  EXPECT_TRUE(o.agree()) << table.str();
}

// The room's master stops in the middle of the race (its process frozen: it sends nothing,
// not even a goodbye): the others notice within the server's timeout (5 s) plus a second,
// and the race clock goes on within a second of that.
TEST_F(OnlineProcess, AStoppedMasterIsNoticedInTimeAndTheClockGoesOn) {
  StartServer({"--grace-period", "30"});
  ClientChild& master = Start(0);
  ASSERT_TRUE(ThreeRacing(master));
  const auto stoppedAt = Clock::now();
  master.process.Signal(SIGSTOP);
  ASSERT_TRUE(Until([&] { return clients[1]->First("master_switched") && clients[2]->First("master_switched"); },
                    std::chrono::seconds(20)))
      << Why(*clients[1]);
  const double noticed = std::chrono::duration<double>(Clock::now() - stoppedAt).count();
  EXPECT_LE(noticed, 5.0 + 1.0);
  master.process.Signal(SIGKILL);
  ASSERT_TRUE(AllEnded());
  for (std::size_t i = 1; i < 3; ++i) {
    ClientChild& c = *clients[i];
    ASSERT_EQ(c.process.exitCode(), 0) << Why(c);
    const nlohmann::json* result = c.First("result");
    ASSERT_TRUE(result) << Why(c);
    // Game time runs at kSpeed times the wall clock; the stall began up to a tick before the stop.
    const double stallWall = (*result)["clock_stall_ms"].get<int>() / 1000.0 / std::atof(kSpeed);
    EXPECT_LE(stallWall, noticed + 1.0) << c.name;
  }
}

// The room's master is killed in the middle of the race: the others race on to a result, the
// clock goes on from the new master, and the killed player's character goes from every peer
// once its seat's grace period is over.
TEST_F(OnlineProcess, KilledMasterLeavesTheRaceToTheOthers) {
  StartServer({"--grace-period", "2"});
  ClientChild& master = Start(0);
  ASSERT_TRUE(ThreeRacing(master));
  const int killed = (*master.First("joined"))["actor"];
  master.process.Signal(SIGKILL);
  ASSERT_TRUE(AllEnded());
  for (std::size_t i = 1; i < 3; ++i) {
    ClientChild& c = *clients[i];
    ASSERT_EQ(c.process.exitCode(), 0) << Why(c);
    const nlohmann::json* left = c.First("player_left");
    const nlohmann::json* switched = c.First("master_switched");
    const nlohmann::json* result = c.First("result");
    ASSERT_TRUE(left && switched && result) << Why(c);
    EXPECT_EQ((*left)["actor"], killed);
    EXPECT_NE((*switched)["master"], killed);
    const std::string rigs = (*result)["rigs"];
    EXPECT_EQ(rigs.find(std::to_string(killed) + ":"), std::string::npos) << c.name << " still shows " << rigs;
  }
}

// A client whose connection drops in the middle of the race takes its seat back within the
// grace period: the same actor number and character, and it still finishes with a result.
// The others keep it in the room meanwhile.
TEST_F(OnlineProcess, DroppedClientRejoinsWithinTheGracePeriod) {
  StartServer({"--grace-period", "30"});
  LossyRelay relay;
  RelaySettings direct;
  direct.loss = 0;
  direct.delayMs = direct.jitterMs = 0;
  std::string error;
  ASSERT_TRUE(relay.Start(server->port, direct, error)) << error;
  ClientChild& first = Start(0);
  ASSERT_TRUE(Await(first, "joined")) << Why(first);
  Start(1);
  ClientChild& dropped = Start(2, {}, relay.port());
  ASSERT_TRUE(Await(dropped, "room_closed")) << Why(dropped);
  const int actor = (*dropped.First("joined"))["actor"];
  relay.Cut(true);
  ASSERT_TRUE(Until([&] { return dropped.First("connection_lost") || !dropped.process.running(); },
                    std::chrono::seconds(30)))
      << Why(dropped);
  relay.Cut(false);
  ASSERT_TRUE(AllEnded());
  ASSERT_EQ(dropped.process.exitCode(), 0) << Why(dropped);
  const nlohmann::json* back = dropped.First("rejoined");
  ASSERT_TRUE(back) << Why(dropped);
  EXPECT_EQ((*back)["actor"], actor);
  EXPECT_EQ((*back)["same_seat"], true);
  const nlohmann::json* result = dropped.First("result");
  ASSERT_TRUE(result) << Why(dropped);
  EXPECT_NE(std::string((*result)["rigs"]).find(std::to_string(actor) + ":"), std::string::npos) << Why(dropped);
  for (std::size_t i = 0; i < 2; ++i) {
    ClientChild& c = *clients[i];
    ASSERT_EQ(c.process.exitCode(), 0) << Why(c);
    ASSERT_TRUE(c.First("result")) << Why(c);
    const double over = (*c.First("result"))["t"];
    for (const nlohmann::json* left : c.All("player_left"))
      if ((*left)["t"].get<double>() < over) {
        EXPECT_NE((*left)["actor"], actor) << Why(c);
      }
  }
}

// Failures a player meets are named, with their own exit codes: no server at the address,
// a server of another game version, a room that is not listed, a room that is full.
TEST_F(OnlineProcess, FailuresNameTheirCause) {
  StartServer({"--max-players-per-room", "1"});
  std::string error;
  std::unique_ptr<ServerChild> otherVersion =
      pr::StartServer(PR_PARTYRACE_BIN, work.string(), {"--game-version", "9.9.9"}, error);
  ASSERT_TRUE(otherVersion) << error;
  ClientChild& alone = Start(0);
  ASSERT_TRUE(Await(alone, "joined")) << Why(alone);
  const std::string room = (*alone.First("joined"))["room"];
  ClientChild& full = Start(1, {"--join", room});
  ClientChild& missing = Start(2, {"--join", "Nowhere"});
  ClientChild& version = Start(3, {}, otherVersion->port);
  // Nothing listens on this port: a free one, asked of the OS and not bound again.
  ClientChild& nobody = Start(4, {}, FreeUdpPort());
  ASSERT_TRUE(Until([&] {
    return !full.process.running() && !missing.process.running() && !version.process.running() &&
           !nobody.process.running();
  }));
  alone.process.Signal(SIGKILL);
  otherVersion->process.Signal(SIGTERM);
  otherVersion->process.WaitExit(Clock::now() + std::chrono::seconds(5));
  const std::pair<ClientChild*, std::pair<int, const char*>> cases[] = {
      {&full, {5, "full"}}, {&missing, {5, "Nowhere"}}, {&version, {4, "version"}}, {&nobody, {3, "no room server"}}};
  for (const auto& [c, want] : cases) {
    EXPECT_EQ(c->process.exitCode(), want.first) << Why(*c);
    EXPECT_NE(c->StderrText().find(want.second), std::string::npos) << Why(*c);
    EXPECT_TRUE(c->First("failed")) << Why(*c);
  }
}

// A server that asks for sign-in: a client with a ticket from `partyrace ticket` gets in, one
// with none or a forged one is told why and ends with its own exit code.
TEST_F(OnlineProcess, ASignedInServerAdmitsOnlyTicketHolders) {
  const fs::path keys = work / "keys";
  auto run = [&](const std::vector<std::string>& args, const fs::path& outFile) {
    pr::ChildProcess p;
    std::vector<std::string> argv = {PR_PARTYRACE_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    EXPECT_TRUE(p.Start(argv, (work / "ticket.err").string(), error)) << error;
    EXPECT_TRUE(p.WaitExit(Clock::now() + std::chrono::seconds(20)));
    std::ofstream out(outFile);
    for (const std::string& l : p.lines()) out << l << "\n";
    return p.exitCode().value_or(-1);
  };
  ASSERT_EQ(run({"ticket", "--new-keys", keys.string()}, work / "keys.txt"), 0);
  ASSERT_EQ(run({"ticket", "--secret-key", (keys / "ticket.key").string(), "--player", "p-1", "--name", "Ana",
                 "--hours", "1"},
                work / "ana.ticket"),
            0);
  std::string forged;
  std::getline(std::ifstream(work / "ana.ticket"), forged);
  forged[10] = forged[10] == 'A' ? 'B' : 'A';
  std::ofstream(work / "forged.ticket") << forged << "\n";
  StartServer({"--auth-public-key", (keys / "ticket.pub").string()});
  ClientChild& holder = Start(0, {"--ticket", (work / "ana.ticket").string()});
  ClientChild& none = Start(1);
  ClientChild& forger = Start(2, {"--ticket", (work / "forged.ticket").string()});
  ASSERT_TRUE(Await(holder, "joined")) << Why(holder);
  ASSERT_TRUE(Until([&] { return !none.process.running() && !forger.process.running(); }));
  // The room list too is for ticket holders only.
  const std::string where = "127.0.0.1:" + std::to_string(server->port);
  EXPECT_EQ(run({"rooms", "--server", where, "--json", "--ticket", (work / "ana.ticket").string()}, work / "rooms.txt"),
            0);
  std::string listed;
  std::getline(std::ifstream(work / "rooms.txt"), listed);
  EXPECT_NE(listed.find("\"players\":1"), std::string::npos) << listed;
  EXPECT_EQ(run({"rooms", "--server", where}, work / "rooms.txt"), 3);
  std::stringstream said;
  said << std::ifstream(work / "ticket.err").rdbuf();
  EXPECT_NE(said.str().find("admits only players with a ticket"), std::string::npos) << said.str();
  holder.process.Signal(SIGKILL);
  EXPECT_EQ(none.process.exitCode(), 7) << Why(none);
  EXPECT_NE(none.StderrText().find("admits only players with a ticket"), std::string::npos) << Why(none);
  EXPECT_EQ(forger.process.exitCode(), 7) << Why(forger);
  EXPECT_NE(forger.StderrText().find("ticket refused"), std::string::npos) << Why(forger);
}

// The server goes away in the middle of a race: the client says so with its own exit code,
// and the points it was given on arriving stay in its profile.
TEST_F(OnlineProcess, ServerGoneMidRaceKeepsTheProfile) {
  StartServer();
  ClientChild& a = Start(0);
  const auto arrivedHere = [&] {
    for (const nlohmann::json* e : a.All("arrival"))
      if ((*e)["own"] == true) return true;
    return false;
  };
  ASSERT_TRUE(Until([&] { return arrivedHere() || !a.process.running(); })) << Why(a);
  ASSERT_TRUE(arrivedHere()) << Why(a);
  server->process.Signal(SIGKILL);
  ASSERT_TRUE(AllEnded());
  EXPECT_EQ(a.process.exitCode(), 6) << Why(a);
  EXPECT_NE(a.StderrText().find("lost"), std::string::npos) << Why(a);
  const nlohmann::json* profile = a.First("profile");
  ASSERT_TRUE(profile) << Why(a);
  EXPECT_GT((*profile)["ScorePartidaGanada"].get<int>(), 0) << Why(a);
}

}  // namespace
}  // namespace pr

namespace pr {
namespace {

// One short soak round through a relay that loses nothing: its summary as one JSON object.
TEST(OnlineSoak, ARoundThroughTheRelaySumsUpAsOneJsonObject) {
  AppOptions opt;
  opt.contentDir = ContentDir();
  opt.json = true;
  SoakOptions soak;
  soak.rooms = 1;
  soak.clients = 2;
  soak.minutes = 0.001;  // one round
  soak.loss = soak.delayMs = soak.jitterMs = 0;
  soak.speed = 8;
  std::ostringstream out, err;
  EXPECT_EQ(RunSoak(opt, soak, PR_PARTYRACE_BIN, out, err), 0) << out.str() << err.str();
  const nlohmann::json j = nlohmann::json::parse(out.str());  // nothing but the one object
  EXPECT_EQ(j["rounds"], 1);
  EXPECT_EQ(j["races_started"], 2);
  EXPECT_EQ(j["races_finished"], 2);
  EXPECT_EQ(j["reliable_lost"], 0);
  EXPECT_EQ(j["relay_dropped"], 0);
  EXPECT_EQ(j["ok"], true);
}

}  // namespace
}  // namespace pr
