#pragma once
// A device's client of a LoopbackHub: the room service of a test with several Engines.
// It behaves as the client of a real room server does (RoomClient); only the carrier differs.
#include <memory>

#include "platform/net/LoopbackHub.h"
#include "platform/net/RoomClient.h"

namespace pr {

class LoopbackNetwork : public RoomClient {
 public:
  LoopbackNetwork(Engine& engine, std::shared_ptr<LoopbackHub> hub);
  ~LoopbackNetwork() override;

 protected:
  bool OpenConnection() override;
  void CloseConnection() override;
  void Transmit(server::ClientMessage message) override;
  void Poll() override;

 private:
  friend class LoopbackHub;
  std::shared_ptr<LoopbackHub> hub_;
  server::ConnId conn_ = 0;
};

}  // namespace pr
