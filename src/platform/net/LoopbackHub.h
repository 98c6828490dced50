#pragma once
// An in-process room server for several Engines in one process (tests that play a room
// with several peers): a thin transport over the room core, so every loopback test runs
// the real server logic. No threads and no clock of its own: a request is handled when it
// is made, the core's time is the latest engine time its clients report, and what a client
// is told waits in its inbox for its next network-in step.
//
//   auto hub = std::make_shared<LoopbackHub>();
//   UseNetwork(a, std::make_unique<LoopbackNetwork>(a, hub));
//   UseNetwork(b, std::make_unique<LoopbackNetwork>(b, hub));
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/Room.h"
#include "platform/net/server/RoomCore.h"

namespace pr {

class LoopbackNetwork;

class LoopbackHub : public server::CoreOutput {
 public:
  static server::CoreSettings DefaultSettings();
  explicit LoopbackHub(server::CoreSettings settings = DefaultSettings());
  ~LoopbackHub() override;
  LoopbackHub(const LoopbackHub&) = delete;
  LoopbackHub& operator=(const LoopbackHub&) = delete;

  // What the hub knows, for tests and tools.
  std::vector<RoomInfo> ListedRooms() const { return core_.ListedRooms(); }
  std::size_t BufferedCallCount(const std::string& room) const { return core_.StatsOf(room).bufferedCalls; }
  server::RoomCore& core() { return core_; }
  // The core's log (the newest lines).
  const std::deque<std::string>& log() const { return log_; }
  bool Logged(const std::string& part) const;
  // Loses a client's connection the way a network does: no goodbye reaches the server, which
  // holds the seat for its grace period.
  void DropConnection(LoopbackNetwork& client);

 private:
  friend class LoopbackNetwork;
  static constexpr std::size_t kLogLines = 512;

  server::ConnId Open(LoopbackNetwork& client);
  void Closed(server::ConnId conn);
  void FromClient(server::ConnId conn, const server::ClientMessage& m, double time);
  void AdvanceTo(double time) { core_.Advance(time); }

  void Send(std::span<const server::ConnId> to, const server::ServerMessage& message) override;
  void Close(server::ConnId conn) override;
  void Log(const std::string& line) override;

  std::unordered_map<server::ConnId, LoopbackNetwork*> clients_;
  std::deque<std::string> log_;
  server::RoomCore core_;
};

}  // namespace pr
