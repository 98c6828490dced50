// `partyrace server` against a hostile client: each attack in small form, over real UDP on
// loopback addresses of this machine (127.0.0.0/8), from a source address of its own. After
// each the server still runs, a fresh client from 127.0.0.1 is welcomed within 2 s, the
// server's peak memory stays under its budget and the refusals are counted.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/process/ChildProcess.h"
#include "platform/net/enet/EnetSupport.h"
#include "platform/net/wire/Wire.h"
#include "support/TempDir.h"

namespace pr {
namespace {

using namespace server;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kBudgetMb = 64;
// PR_HOSTILE_FULL=1: each attack at the size it was first measured at (minutes, not a test).
const bool kFull = std::getenv("PR_HOSTILE_FULL") != nullptr;
int Size(int small, int full) { return kFull ? full : small; }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false;  // the sanitizer's shadow memory is not the server's
constexpr double kFreshDeadline = 6;     // a sanitized server on a busy machine is slower
#else
constexpr bool kMeasuresMemory = true;
constexpr double kFreshDeadline = 2;
#endif

// Many ENet peers from one source address: what one hostile process can open.
struct Swarm {
  ENetHost* host = nullptr;
  std::vector<ENetPeer*> peers;
  std::map<const ENetPeer*, std::vector<ServerMessage>> got;
  std::map<const ENetPeer*, bool> connected, gone;

  Swarm(const char* source, std::size_t slots) {
    std::string error;
    EXPECT_TRUE(enetx::EnsureEnet(error)) << error;
    ENetAddress a{};
    enet_address_set_host_ip(&a, source);
    a.port = 0;
    host = enet_host_create(&a, slots, enetx::kChannels, 0, 0);
    EXPECT_NE(host, nullptr) << "cannot bind " << source;
  }
  ~Swarm() {
    if (host) enet_host_destroy(host);
  }
  ENetPeer* Connect(std::uint16_t port) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    ENetPeer* p = enet_host_connect(host, &a, enetx::kChannels, 0);
    if (!p) return nullptr;
    // ENet hands out the slot of a peer that is gone again: what it heard is not this one's.
    connected.erase(p), gone.erase(p), got.erase(p);
    if (std::find(peers.begin(), peers.end(), p) == peers.end()) peers.push_back(p);
    return p;
  }
  void Send(ENetPeer* p, const ClientMessage& m) {
    const std::vector<std::byte> b = wire::Encode(m);
    const bool stream = IsUnreliable(m);
    Queue(p, stream ? enetx::kStreamChannel : enetx::kReliableChannel,
          enet_packet_create(b.data(), b.size(), stream ? 0 : ENET_PACKET_FLAG_RELIABLE));
  }
  void SendBytes(ENetPeer* p, std::size_t n) {
    std::vector<std::uint8_t> junk(n, 0x50);
    Queue(p, enetx::kReliableChannel, enet_packet_create(junk.data(), n, ENET_PACKET_FLAG_RELIABLE));
  }
  // ENet takes nothing for a peer not (or no longer) connected; the packet is then ours.
  static void Queue(ENetPeer* p, enet_uint8 channel, ENetPacket* packet) {
    if (enet_peer_send(p, channel, packet) != 0) enet_packet_destroy(packet);
  }
  void Service() {
    ENetEvent e;
    while (enet_host_service(host, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) connected[e.peer] = true;
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) gone[e.peer] = true;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        std::string error;
        if (auto m = wire::DecodeServerMessage(
                {reinterpret_cast<const std::byte*>(e.packet->data), e.packet->dataLength}, error))
          got[e.peer].push_back(*m);
        enet_packet_destroy(e.packet);
      }
    }
  }
  template <typename T>
  std::size_t Count(const ENetPeer* p) const {
    auto it = got.find(p);
    std::size_t n = 0;
    if (it != got.end())
      for (const ServerMessage& m : it->second) n += std::holds_alternative<T>(m);
    return n;
  }
  template <typename T>
  std::size_t CountAll() const {
    std::size_t n = 0;
    for (ENetPeer* p : peers) n += Count<T>(p);
    return n;
  }
};

class HostileClient : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::FreshTestDir("pr_hostile"); }
  void StartServer(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {PR_PARTYRACE_BIN, "server", "--port", "0", "--log-json", "--max-memory-mb",
                                     std::to_string(kBudgetMb)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::string error;
    ASSERT_TRUE(server.Start(argv, (dir / "server.log").string(), error)) << error;
    ASSERT_TRUE(WaitFor({&server}, [&] { return !server.lines().empty(); }, Clock::now() + std::chrono::seconds(20)));
    const auto j = nlohmann::json::parse(server.lines().front());
    const std::string address = j["address"];
    port = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
  }
  void TearDown() override {
    if (server.running()) {
      server.Signal(SIGTERM);
      server.WaitExit(Clock::now() + std::chrono::seconds(10));
    }
    if (!HasFailure()) fs::remove_all(dir);
  }

  // Services every swarm until `done` or the deadline.
  bool Until(const std::vector<Swarm*>& swarms, const std::function<bool()>& done, double seconds) {
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < until) {
      for (Swarm* s : swarms) s->Service();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // A well-behaved client from 127.0.0.1 connects and is welcomed, while the attackers are
  // serviced as they would be; the seconds it took, or -1 past the deadline (2 s).
  double FreshClientGetsIn(const std::vector<Swarm*>& attackers) {
    Swarm fresh("127.0.0.1", 1);
    const auto start = Clock::now();
    ENetPeer* p = fresh.Connect(port);
    bool said = false;
    // The fresh client is serviced first: its handshake does not wait behind this process
    // taking in what the attackers are sent (snapshots, refusals), which a loaded machine
    // slows down and which is not the server's delay.
    std::vector<Swarm*> all{&fresh};
    all.insert(all.end(), attackers.begin(), attackers.end());
    const bool in = Until(all, [&] {
      if (!said && fresh.connected[p]) {
        fresh.Send(p, Hello{kProtocolVersion, "2.2.4", "fresh"});
        said = true;
      }
      return fresh.Count<Welcome>(p) > 0;
    }, kFreshDeadline);
    enet_peer_disconnect_now(p, enetx::kGoodbyeData);
    return in ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
  }
  void ExpectHealthy(const std::vector<Swarm*>& attackers, const char* attack) {
    EXPECT_TRUE(server.running()) << attack << ": the server ended";
    const double in = FreshClientGetsIn(attackers);
    EXPECT_GE(in, 0) << attack << ": a fresh client was kept out past the deadline";
    const std::uint64_t peak = ProcessPeakRssBytes(server.pid());
    std::printf("[figures] %s: a fresh client in %.3f s, server peak RSS %.1f MB\n", attack, in, peak / 1048576.0);
    if (kMeasuresMemory) {
      EXPECT_LT(peak, std::uint64_t{kBudgetMb} << 20) << attack << ": over the memory budget";
    }
  }
  std::string Log() {
    std::ifstream in(dir / "server.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Stops the server; its last line counts the refusals. Every line of its log parses.
  std::string Stop() {
    server.Signal(SIGTERM);
    EXPECT_TRUE(server.WaitExit(Clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(server.exitCode(), 0);
    std::string last;
    std::istringstream lines(Log());
    for (std::string l; std::getline(lines, l);) {
      const auto j = nlohmann::json::parse(l, nullptr, false);
      EXPECT_FALSE(j.is_discarded()) << "a log line that is not JSON: " << l;
      if (!j.is_discarded() && j.contains("line")) last = j["line"];
    }
    return last;
  }
  // Connects every peer of `s` and greets it.
  bool Greet(Swarm& s, std::size_t n, const std::string& nick = "x") {
    for (std::size_t i = 0; i < n; ++i) s.Connect(port);
    std::map<const ENetPeer*, bool> said;
    return Until({&s}, [&] {
      std::size_t welcomed = 0;
      for (ENetPeer* p : s.peers) {
        if (s.connected[p] && !said[p]) {
          s.Send(p, Hello{kProtocolVersion, "2.2.4", nick});
          said[p] = true;
        }
        welcomed += s.Count<Welcome>(p) > 0;
      }
      return welcomed == n;
    }, 15.0);
  }

  fs::path dir;
  ChildProcess server;
  std::uint16_t port = 0;
};

TEST_F(HostileClient, TextThatIsNotUtf8OrHoldsControlsReachesTheJsonLogEscaped) {
  StartServer();
  Swarm s("127.0.0.2", 2);
  ENetPeer* bad = s.Connect(port);
  ASSERT_TRUE(Until({&s}, [&] { return s.connected[bad]; }, 15));
  s.Send(bad, Hello{kProtocolVersion, "2.2.\xff\xfe\xc3", "n\xc3"});
  ASSERT_TRUE(Until({&s}, [&] { return s.Count<Goodbye>(bad) > 0; }, 15));
  ENetPeer* p = s.Connect(port);
  ASSERT_TRUE(Until({&s}, [&] { return s.connected[p]; }, 15));
  s.Send(p, Hello{kProtocolVersion, "2.2.4", "\x1b]0;owned\x07"});
  s.Send(p, CreateRoomRequest{"A\n{\"event\":\"forged\"}\x1b[2J\xc2\x9b", 4, true, true});
  for (int i = 0; i < 3; ++i) s.Send(p, LoadLevelRequest{std::string("lvl\n\xff") + std::to_string(i)});
  s.Send(p, RpcRequest{5000001, CallTarget::All, "m\r\n\xe2\x80\xa8", wire::ArgsPayload({1})});
  ASSERT_TRUE(Until({&s}, [&] { return s.Count<Refused>(p) > 0; }, 15));
  ExpectHealthy({&s}, "invalid UTF-8 and control characters");
  const std::string log = Log();
  EXPECT_NE(log.find("2.2.\\\\xFF\\\\xFE\\\\xC3"), std::string::npos) << log;
  EXPECT_NE(log.find("A\\\\n{"), std::string::npos) << log;
  EXPECT_EQ(log.find("\"event\":\"forged\""), std::string::npos) << "a forged line";
  EXPECT_NE(Stop().find(" refused"), std::string::npos);
}

TEST_F(HostileClient, HalfOpenHandshakesAndSilentPeersLetTheirSlotsGo) {
  // Connects that never complete: the swarm sends its CONNECTs and is never serviced again,
  // so it never acknowledges the server's answer.
  StartServer();
  const int forgedCount = Size(400, 4095), silentCount = Size(64, 4000);
  Swarm forged("127.0.0.2", static_cast<std::size_t>(forgedCount));
  for (int i = 0; i < forgedCount; ++i) forged.Connect(port);
  enet_host_flush(forged.host);
  // Peers that connect and never say Hello, from another address, kept alive by servicing.
  Swarm silent("127.0.0.3", static_cast<std::size_t>(silentCount));
  for (int i = 0; i < silentCount; ++i) silent.Connect(port);
  Until({&silent}, [] { return false; }, 0.3);
  std::size_t connected = 0;
  for (ENetPeer* p : silent.peers) connected += silent.connected[p];
  EXPECT_LE(connected, 8u) << "one address holds at most 8 connections";
  ExpectHealthy({&silent}, "half-open and silent peers");
  // Past the Hello deadline the silent ones are closed.
  EXPECT_TRUE(Until({&silent}, [&] {
    std::size_t gone = 0;
    for (ENetPeer* p : silent.peers) gone += silent.connected[p] && silent.gone[p];
    return gone == connected;
  }, 15));
  // And the slots are free again: the same address gets its 8 in.
  Swarm again("127.0.0.3", 8);
  EXPECT_TRUE(Greet(again, 8));
  EXPECT_NE(Log().find("no hello within the handshake deadline"), std::string::npos);
  Stop();
}

TEST_F(HostileClient, PacketsOverTheProtocolSizeAreNotReassembled) {
  StartServer();
  Swarm s("127.0.0.2", 8);
  ASSERT_TRUE(Greet(s, 8));
  // 8 peers, 4 MB each: held in full they would take the server past its budget.
  for (ENetPeer* p : s.peers) s.SendBytes(p, static_cast<std::size_t>(Size(4, 31)) << 20);
  Until({&s}, [] { return false; }, 1.0);
  ExpectHealthy({&s}, "oversized packets");
  Stop();
}

TEST_F(HostileClient, FilledCachesAreRefusedBeforeTheBudgetAndLateJoinersAllGetIn) {
  // Five addresses of 8 peers, each making a room and filling its cache with 16 KiB objects:
  // the first room alone meets its own cap, then the others the server's budget.
  StartServer();
  std::vector<std::unique_ptr<Swarm>> swarms;
  std::vector<Swarm*> all;
  for (const char* a : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}) {
    swarms.push_back(std::make_unique<Swarm>(a, 8));
    all.push_back(swarms.back().get());
    ASSERT_TRUE(Greet(*swarms.back(), 8));
  }
  const std::string quarter(4000, 'x');
  const Payload big = wire::CreationPayload({Vec3{0}, QuatIdentity(), {quarter, quarter, quarter, quarter}});
  int room = 0;
  // Each is actor 1 of the room it made: its view ids are 1000000 + n.
  auto fill = [&](Swarm* s, ENetPeer* p) {
    s->Send(p, CreateRoomRequest{"Cache " + std::to_string(room++), 12, true, true});
    for (int i = 1; i <= 80; ++i) s->Send(p, InstantiateRequest{"Obstaculo", {1000000 + i}, big});
  };
  ENetPeer* first = all[0]->peers[0];
  fill(all[0], first);
  ASSERT_TRUE(Until(all, [&] { return all[0]->Count<Refused>(first) > 0; }, 20));
  for (Swarm* s : all)
    for (ENetPeer* p : s->peers)
      if (p != first) fill(s, p);
  // One request more that is always refused: once its answer is in, so are all before it.
  const std::string lastWord = "in a room";
  for (Swarm* s : all)
    for (ENetPeer* p : s->peers) s->Send(p, JoinLobbyRequest{});
  std::map<std::string, std::size_t> reasons;
  ASSERT_TRUE(Until(all, [&] {
    reasons.clear();
    for (Swarm* s : all)
      for (const auto& [peer, got] : s->got)
        for (const ServerMessage& m : got)
          if (const auto* r = std::get_if<Refused>(&m)) ++reasons[r->reason.substr(r->reason.find(": ") + 2)];
    return reasons[lastWord] == 40;
  }, 20));
  reasons.erase(lastWord);
  EXPECT_GT(reasons["the room's cache for late joiners is full"], 0u);
  EXPECT_GT(reasons["the server is at its memory budget"], 0u);
  EXPECT_EQ(reasons.size(), 2u);
  ExpectHealthy(all, "filled caches");
  EXPECT_NE(Log().find("were not logged"), std::string::npos) << "the refusal lines are limited";

  // Ten late joiners of one full room all get its whole snapshot; one leaves and rejoins.
  Swarm late1("127.0.0.7", 8), late2("127.0.0.8", 8);
  ASSERT_TRUE(Greet(late1, 5));
  ASSERT_TRUE(Greet(late2, 5));
  std::vector<Swarm*> lates{&late1, &late2};
  for (Swarm* s : lates)
    for (ENetPeer* p : s->peers) s->Send(p, JoinRoomRequest{"Cache 0"});
  // What the room holds: its maker's objects that were not refused.
  const std::size_t objects = 80 - (all[0]->Count<Refused>(all[0]->peers[0]) - 1);  // less the last word
  EXPECT_LE(objects * big.size, std::size_t{1} << 20);
  auto snapshotsIn = [&] {
    std::size_t whole = 0;
    for (Swarm* s : lates)
      for (ENetPeer* p : s->peers) whole += s->Count<CreatedEvent>(p) == objects;
    return whole;
  };
  std::vector<Swarm*> everyone = all;
  everyone.insert(everyone.end(), lates.begin(), lates.end());
  EXPECT_TRUE(Until(everyone, [&] { return snapshotsIn() == 10; }, 20)) << snapshotsIn() << " of 10";
  ENetPeer* leaver = late1.peers.front();
  late1.Send(leaver, LeaveRoomRequest{});
  late1.Send(leaver, JoinRoomRequest{"Cache 0"});
  EXPECT_TRUE(Until(everyone, [&] { return late1.Count<RoomJoined>(leaver) == 2; }, 20));
  ExpectHealthy(everyone, "late joiners");
  EXPECT_EQ(Log().find("cannot keep up"), std::string::npos);
  Stop();
}

TEST_F(HostileClient, PeersThatStopReadingAreShedBeforeTheirQueuesPassTheBudget) {
  // Rooms of two: a sender from one address set, a receiver from another that stops taking
  // what it is sent. Each receiver alone stays under the 4 MiB a peer may have waiting, but
  // 24 of them at once would hold 96 MiB, past the 64 MiB budget.
  StartServer();
  std::vector<std::unique_ptr<Swarm>> senders, deaf;
  for (const char* a : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    senders.push_back(std::make_unique<Swarm>(a, 8));
    ASSERT_TRUE(Greet(*senders.back(), 8));
  }
  for (const char* a : {"127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
    deaf.push_back(std::make_unique<Swarm>(a, 8));
    ASSERT_TRUE(Greet(*deaf.back(), 8));
  }
  std::vector<Swarm*> all;
  for (auto& s : senders) all.push_back(s.get());
  for (auto& s : deaf) all.push_back(s.get());
  for (std::size_t i = 0; i < 24; ++i) {
    const std::string room = "Pair " + std::to_string(i);
    senders[i / 8]->Send(senders[i / 8]->peers[i % 8], CreateRoomRequest{room, 2, true, true});
    ASSERT_TRUE(Until(all, [&] { return senders[i / 8]->Count<RoomJoined>(senders[i / 8]->peers[i % 8]) == 1; }, 15));
    deaf[i / 8]->Send(deaf[i / 8]->peers[i % 8], JoinRoomRequest{room});
  }
  ASSERT_TRUE(Until(all, [&] {
    std::size_t in = 0;
    for (auto& s : deaf) in += s->CountAll<RoomJoined>();
    return in == 24;
  }, 15));
  // From now on the receivers are never serviced. Each sender sends 4.7 MB of calls (its
  // room's actor 1 calls on a scene view, to the other).
  const std::string quarter(4000, 'x');
  const Payload call = wire::ArgsPayload({quarter, quarter, quarter, quarter});
  std::vector<Swarm*> sending;
  for (auto& s : senders) sending.push_back(s.get());
  for (int round = 0; round < 300; ++round) {
    for (Swarm* s : sending)
      for (ENetPeer* p : s->peers) s->Send(p, RpcRequest{1, CallTarget::Others, "Flood", call});
    Until(sending, [] { return false; }, 0.01);
  }
  Until(sending, [] { return false; }, 0.5);
  ExpectHealthy(sending, "receivers that stop reading");
  std::size_t sendersGone = 0;
  for (Swarm* s : sending)
    for (ENetPeer* p : s->peers) sendersGone += s->gone[p];
  EXPECT_EQ(sendersGone, 0u) << "the senders keep up and stay";
  EXPECT_NE(Log().find("cannot keep up"), std::string::npos);
  Stop();
}

TEST_F(HostileClient, ConnectionsFromManyAddressesLeaveSlotsForNewcomers) {
  // Each address within its cap of 8, but together more than the server holds; they greet
  // and then sit in no room.
  const int slots = Size(64, 4095), addresses = Size(9, 520);
  StartServer({"--max-connections", std::to_string(slots)});
  std::vector<std::unique_ptr<Swarm>> swarms;
  std::vector<Swarm*> all;
  for (int i = 0; i < addresses; ++i) {
    const std::string a = "127.0." + std::to_string(1 + (i + 1) / 250) + "." + std::to_string(2 + (i + 1) % 250);
    swarms.push_back(std::make_unique<Swarm>(a.c_str(), 8));
    all.push_back(swarms.back().get());
    for (int k = 0; k < 8; ++k) swarms.back()->Connect(port);
  }
  std::map<const ENetPeer*, bool> said;
  std::size_t welcomed = 0, gone = 0;
  Until(all, [&] {
    welcomed = gone = 0;
    for (Swarm* s : all)
      for (ENetPeer* p : s->peers) {
        if (s->connected[p] && !said[p]) {
          s->Send(p, Hello{kProtocolVersion, "2.2.4", "idle"});
          said[p] = true;
        }
        welcomed += s->Count<Welcome>(p) > 0;
        gone += s->gone[p];
      }
    // All but the slots kept for newcomers taken, and the ones longest in no room made way.
    return welcomed >= static_cast<std::size_t>(slots - std::clamp(slots / 16, 8, 32)) && gone > 0;
  }, kFull ? 60.0 : 15.0);
  std::printf("[figures] %d addresses: %zu welcomed, %zu closed again\n", addresses, welcomed, gone);
  ExpectHealthy(all, "connections from many addresses");
  EXPECT_NE(Log().find("the server is nearly full and it is the longest in no room"), std::string::npos);
  Stop();
}

TEST_F(HostileClient, JoinLeaveCyclesNeverRunARoomOutOfActorNumbers) {
  // Paced faster than the default rate limit only to keep the test short.
  StartServer({"--rate-limit", "20000"});
  Swarm s("127.0.0.2", 2);
  ASSERT_TRUE(Greet(s, 2));
  ENetPeer* owner = s.peers[0];
  ENetPeer* cycler = s.peers[1];
  s.Send(owner, CreateRoomRequest{"Churn", 8, true, true});
  ASSERT_TRUE(Until({&s}, [&] { return s.Count<RoomJoined>(owner) == 1; }, 15));
  // More cycles than there are actor numbers, paced under the rate limit in bursts.
  constexpr int kCycles = 2300;
  int sent = 0;
  ASSERT_TRUE(Until({&s}, [&] {
    const std::size_t done = s.Count<RoomLeft>(cycler);
    while (sent < kCycles && sent < static_cast<int>(done) + 200) {
      s.Send(cycler, JoinRoomRequest{"Churn"});
      s.Send(cycler, LeaveRoomRequest{});
      ++sent;
    }
    return done == kCycles;
  }, 30)) << s.Count<RoomLeft>(cycler) << " cycles";
  EXPECT_EQ(s.Count<RequestFailed>(cycler), 0u);
  ExpectHealthy({&s}, "join and leave cycles");
  // Still joinable and still listed.
  s.Send(cycler, JoinLobbyRequest{});
  s.Send(cycler, JoinRoomRequest{"Churn"});
  EXPECT_TRUE(Until({&s}, [&] { return s.Count<RoomJoined>(cycler) == kCycles + 1; }, 15));
  EXPECT_EQ(s.Count<RequestFailed>(cycler), 0u);
  Stop();
}

TEST_F(HostileClient, ARefusalFloodLeavesAFewLinesAndASum) {
  StartServer();
  Swarm s("127.0.0.2", 1);
  ASSERT_TRUE(Greet(s, 1));
  ENetPeer* p = s.peers[0];
  const int flood = Size(1000, 1000);  // under the rate limit's burst: every one is answered
  for (int i = 0; i < flood; ++i) s.Send(p, LeaveRoomRequest{});
  ASSERT_TRUE(Until({&s}, [&] { return s.Count<Refused>(p) == static_cast<std::size_t>(flood); }, 20))
      << s.Count<Refused>(p);
  ExpectHealthy({&s}, "refusal flood");
  const std::string last = Stop();
  const std::string log = Log();
  std::size_t lines = 0;
  for (std::size_t at = log.find("refused leaving a room"); at != std::string::npos;
       at = log.find("refused leaving a room", at + 1))
    ++lines;
  EXPECT_LT(lines, 40u);
  EXPECT_NE(log.find("more refusals from connection"), std::string::npos);
  EXPECT_NE(last.find("1000 refused"), std::string::npos) << last;
}

}  // namespace
}  // namespace pr
