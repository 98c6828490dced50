/*
 * Gives users of ENet a one-time library start, conversion between text and IPv4 addresses, a
 * measure of how long a peer has been quiet, and a way to stop ENet from thinning out unreliable
 * packets.
 */
#include "platform/net/enet/EnetSupport.h"

#include <algorithm>

#include <arpa/inet.h>

#include <cstdlib>
#include <mutex>

namespace pr::enetx {

bool EnsureEnet(std::string& error) {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  if (!ok) error = "ENet could not start";
  return ok;
}

bool Resolve(const std::string& host, std::uint16_t port, ENetAddress& out, std::string& error) {
  out.port = port;
  // A numeric address is tried first, so a dotted IP never goes through the name lookup below,
  // which can block.
  if (enet_address_set_host_ip(&out, host.c_str()) == 0) return true;
  if (enet_address_set_host(&out, host.c_str()) == 0) return true;
  error = "the address '" + host + "' does not resolve";
  return false;
}

std::string AddressText(const ENetAddress& a) {
  char ip[INET_ADDRSTRLEN] = {};
  in_addr in{};
  in.s_addr = a.host;
  inet_ntop(AF_INET, &in, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(a.port);
}

std::uint32_t SilentFor(const ENetPeer& peer, std::uint32_t heardAt, std::uint32_t now) {
  // Unsigned differences step over ENet's clock wrapping; 0 is an acknowledgement never had.
  std::uint32_t silent = now - heardAt;
  if (peer.lastReceiveTime != 0) silent = std::min(silent, now - peer.lastReceiveTime);
  return silent;
}

void KeepUnreliablePackets(ENetPeer* peer) {
  // With acceleration and deceleration at 0 the throttle no longer moves; the two lines below then
  // pin it at full scale, where nothing is dropped.
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
  peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
  peer->packetThrottleLimit = ENET_PEER_PACKET_THROTTLE_SCALE;
}

}  // namespace pr::enetx
