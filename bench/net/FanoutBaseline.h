// The yardstick for the room server: plain ENet that relays each player's unreliable
// update to the other members of its group, with nothing else to do. The room server's
// figures are read as a ratio of this one, measured in the same run on the same core.
#pragma once

#include <enet/enet.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "net/LoadClients.h"

namespace pr::load {

// Serves `hosts` (sharing one port past what one ENet host holds; a group's members may
// be on different ones) until `stop` is set or the monotonic clock passes `deadlineNs`.
void RunFanoutServer(const std::vector<ENetHost*>& hosts, const std::atomic<bool>& stop, int64_t deadlineNs);

// The players' side of the baseline: a reliable hello naming the group, then 40-byte
// unreliable updates that carry their send time.
class FanoutProtocol : public LoadProtocol {
 public:
  const char* Name() const override { return "enet-fanout"; }
  size_t Channels() const override { return 2; }
  void Start(Player& p) override;
  std::optional<Arrival> Receive(Player& p, std::span<const uint8_t> data,
                                 uint8_t channel) override;
  void SendView(Player& p, int64_t sentNs) override;
};

}  // namespace pr::load
