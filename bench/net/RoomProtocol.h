// The players' side of a load run against our room server: the real protocol (hello, join
// or create the room, create a character, stream its pose, buffer a call now and then),
// spoken through the wire encoder and decoder the game's client uses.
#pragma once

#include <string>

#include "net/LoadClients.h"

namespace pr::load {

class RoomProtocol : public LoadProtocol {
 public:
  explicit RoomProtocol(std::string gameVersion, std::string roomPrefix = "load-")
      : gameVersion_(std::move(gameVersion)), roomPrefix_(std::move(roomPrefix)) {}
  const char* Name() const override { return "room"; }
  size_t Channels() const override { return 2; }
  void Start(Player& p) override;
  std::optional<Arrival> Receive(Player& p, std::span<const uint8_t> data, uint8_t channel) override;
  void SendView(Player& p, int64_t sentNs) override;
  bool SendBufferedCall(Player& p) override;
  void FillCache(Player& p, uint32_t from, uint32_t to) override;
  uint32_t GoodbyeData() const override;

 private:
  std::string gameVersion_;
  std::string roomPrefix_;
};

}  // namespace pr::load
