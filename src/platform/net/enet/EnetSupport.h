#pragma once
// What both ENet ends share: the library's one-time start, the channels, and addresses.
#include <cstdint>
#include <string>

#include <enet/enet.h>

namespace pr::enetx {

// Room operations, calls, creations, destroys and level loads: reliable and in order.
inline constexpr enet_uint8 kReliableChannel = 0;
// View streams: unreliable and sequenced, so a late state is dropped, never applied over a newer one.
inline constexpr enet_uint8 kStreamChannel = 1;
inline constexpr std::size_t kChannels = 2;
// The data of a disconnect a peer asks for; a disconnect without it is a lost connection.
inline constexpr enet_uint32 kGoodbyeData = 0x600D;

// Starts ENet once per process; false (with `error`) when it cannot start.
bool EnsureEnet(std::string& error);
// "host" to an address; false (with `error`) when it does not resolve.
bool Resolve(const std::string& host, std::uint16_t port, ENetAddress& out, std::string& error);
std::string AddressText(const ENetAddress& a);
// Keeps every unreliable packet: ENet's throttle would drop them as round-trip times vary.
void KeepUnreliablePackets(ENetPeer* peer);
// How long (ms, ENet time `now`) `peer` has said nothing: since `heardAt` (its latest
// message, as its owner noted it) or ENet's latest acknowledgement from it, whichever is
// newer. ENet's own timeout waits for a retransmission, which backs off far past its limit.
std::uint32_t SilentFor(const ENetPeer& peer, std::uint32_t heardAt, std::uint32_t now);

}  // namespace pr::enetx
