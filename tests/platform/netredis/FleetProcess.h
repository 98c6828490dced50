#pragma once
// Real `partyrace server` processes sharing one Redis, and client engines connected to them.
// A server may be started through a wrapper (`ip netns exec NS`) and bound to an address of
// the test's own; its standard error goes to a file of its own, read back by Log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RedisProcess.h"
#include "platform/net/NetTestComponents.h"
#include "platform/net/enet/EnetNetwork.h"

namespace pr::test {

using FleetClock = std::chrono::steady_clock;

inline double Since(FleetClock::time_point t) {
  return std::chrono::duration<double>(FleetClock::now() - t).count();
}

// What a client heard, with the cause of a lost connection.
class FleetListener : public nettest::Listener {
 public:
  static constexpr std::string_view kTypeName = "FleetHeard";
  std::optional<DisconnectCause> cause;
  void OnDisconnected(DisconnectCause c) override {
    cause = c;
    Listener::OnDisconnected(c);
  }
  void OnJoinRoomFailed(short code, const std::string& why) override {
    Listener::OnJoinRoomFailed(code, why);
    failures.push_back(why);
  }
  void OnCreateRoomFailed(short code, const std::string& why) override {
    Listener::OnCreateRoomFailed(code, why);
    failures.push_back(why);
  }
  std::vector<std::string> failures;  // what refused joins and creates said
};

struct Fleet {
  RedisProcess redis;
  std::string redisUrl;  // where the servers find Redis (redis.url() unless set)
  std::vector<std::unique_ptr<ChildProcess>> servers;
  std::vector<std::string> hosts;  // the address each server listens on
  std::vector<int> ports;
  std::vector<std::string> logs;  // each server's standard error
  std::vector<std::unique_ptr<Engine>> peers;
  std::vector<FleetListener*> heard;

  ~Fleet() {
    peers.clear();
    servers.clear();  // killed by pid, if still running
    for (const auto& l : logs) std::filesystem::remove(l);
  }

  // `wrap`: what the command runs under (empty: nothing); `host`: where clients reach it, the
  // address it binds unless `bind` is given. A port found free (port 0) can be taken before
  // the server binds it: then another is tried.
  void StartServer(const std::string& id, double lease, std::vector<std::string> extra = {},
                   std::vector<std::string> wrap = {}, const std::string& host = "127.0.0.1", int port = 0,
                   const std::string& bind = "") {
    const bool anyPort = port == 0;
    const std::string log = (std::filesystem::temp_directory_path() /
                             ("pr-fleet-" + std::to_string(getpid()) + "-" + id + ".log"))
                                .string();
    logs.push_back(log);
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (anyPort) port = FreeUdpPort();
      auto p = std::make_unique<ChildProcess>();
      std::vector<std::string> argv = wrap;
      for (const std::string& a :
           {std::string(PR_PARTYRACE_BIN), std::string("server"), std::string("--bind"), bind.empty() ? host : bind,
            std::string("--public-address"), host + ":" + std::to_string(port), std::string("--port"),
            std::to_string(port), std::string("--directory"), redisUrl.empty() ? redis.url() : redisUrl,
            std::string("--server-id"), id, std::string("--directory-prefix"), std::string("fleet"),
            std::string("--lease"), std::to_string(lease)})
        argv.push_back(a);
      argv.insert(argv.end(), extra.begin(), extra.end());
      std::string error;
      ASSERT_TRUE(p->Start(argv, log, error)) << error;
      WaitFor({p.get()}, [&] { return !p->lines().empty() || !p->running(); },
              FleetClock::now() + std::chrono::seconds(20));
      if (p->lines().empty() && !p->running() && anyPort && Log(logs.size() - 1).find("cannot listen on") != std::string::npos)
        continue;  // the port was taken meanwhile
      ASSERT_FALSE(p->lines().empty()) << "server " << id << " did not start: " << Log(logs.size() - 1);
      ASSERT_NE(p->lines().front().find("listening on"), std::string::npos) << p->lines().front();
      servers.push_back(std::move(p));
      hosts.push_back(host);
      ports.push_back(port);
      return;
    }
    FAIL() << "server " << id << " found no free port: " << Log(logs.size() - 1);
  }
  std::string Address(std::size_t server) const { return hosts[server] + ":" + std::to_string(ports[server]); }
  // Everything server `i` wrote to its standard error so far.
  std::string Log(std::size_t i) const {
    std::ifstream in(logs[i]);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Network& Peer(int serverIndex) {
    auto e = std::make_unique<Engine>(test::TestConfig(static_cast<std::uint64_t>(peers.size() + 1)));
    ServerSettings s;
    s.address = hosts[static_cast<std::size_t>(serverIndex)];
    s.port = static_cast<std::uint16_t>(ports[static_cast<std::size_t>(serverIndex)]);
    UseNetwork(*e, MakeOnlineNetwork(*e, s));
    Net(*e).SetGameVersion("2.2.4");
    SceneObject& menu = e->CreateObject("menu");
    heard.push_back(&menu.AddComponent<FleetListener>());
    menu.DontDestroyOnLoad();
    peers.push_back(std::move(e));
    return Net(*peers.back());
  }
  bool Heard(std::size_t i, const std::string& what) const {
    const auto& s = heard[i]->seen;
    return std::find(s.begin(), s.end(), what) != s.end();
  }
  // What every client heard, for a failure's message.
  std::string Told() const {
    std::string out;
    for (std::size_t i = 0; i < heard.size(); ++i) {
      out += "\n  client " + std::to_string(i) + ":";
      for (const auto& w : heard[i]->seen) out += " [" + w + "]";
      for (const auto& w : heard[i]->failures) out += " (" + w + ")";
    }
    return out;
  }
  // Ticks every client until `done` holds (true) or the time is up (false).
  bool Until(const std::function<bool()>& done, double seconds = 10) {
    const auto deadline = FleetClock::now() + std::chrono::duration<double>(seconds);
    while (FleetClock::now() < deadline) {
      for (auto& e : peers) e->Tick();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // `partyrace rooms --json` through server `i` (run under `wrap`): its lines, or nothing
  // with a failure noted.
  std::vector<std::string> Rooms(std::size_t i, std::vector<std::string> wrap = {}) {
    return Rooms(Address(i), std::move(wrap));
  }
  std::vector<std::string> Rooms(const std::string& address, std::vector<std::string> wrap) {
    ChildProcess rooms;
    std::vector<std::string> argv = std::move(wrap);
    for (const std::string& a : {std::string(PR_PARTYRACE_BIN), std::string("rooms"), std::string("--server"),
                                 address, std::string("--json")})
      argv.push_back(a);
    std::string error;
    std::vector<std::string> shown;
    if (!rooms.Start(argv, "", error)) {
      ADD_FAILURE() << error;
      return shown;
    }
    if (!rooms.WaitExit(FleetClock::now() + std::chrono::seconds(15))) {
      ADD_FAILURE() << "partyrace rooms did not end";
      return shown;
    }
    rooms.ReadLines();
    EXPECT_EQ(rooms.exitCode(), 0);
    for (const std::string& l : rooms.lines())
      if (!l.empty()) shown.push_back(l);
    return shown;
  }
};

}  // namespace pr::test
