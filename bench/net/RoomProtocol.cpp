/*
 * Plays the client side of a room session for a load run, driven by the server's messages. Start
 * sends the hello; Receive answers the welcome with a join request and the join with a character
 * creation, and counts what comes in until the player is ready. Joining also sets the view number
 * that SendView, SendBufferedCall and FillCache put in their requests, so those need a joined
 * player. Send times travel inside the streams and come back out of Receive as arrivals.
 */
#include "net/RoomProtocol.h"

#include <cstring>

#include "platform/net/enet/EnetSupport.h"
#include "platform/net/wire/Wire.h"

namespace pr::load {
namespace {

using namespace pr::server;

// Reliable ordered on channel 0, streams unreliable sequenced on 1, as the game's client.
void SendMessage(Player& p, const ClientMessage& m) {
  const std::vector<std::byte> bytes = wire::Encode(m);
  const bool unreliable = IsUnreliable(m);
  // enet_packet_create copies the bytes, so the local vector may go out of scope before ENet sends
  // them.
  enet_peer_send(p.peer, unreliable ? 1 : 0,
                 enet_packet_create(bytes.data(), bytes.size(), unreliable ? 0 : ENET_PACKET_FLAG_RELIABLE));
}

std::string Fill(uint32_t n) {
  std::string s(32, 'x');
  // The first four bytes hold n, so payloads differ while their length stays 32.
  std::memcpy(s.data(), &n, sizeof n);
  return s;
}

}  // namespace

void RoomProtocol::Start(Player& p) {
  SendMessage(p, Hello{kProtocolVersion, gameVersion_, "load" + std::to_string(p.id)});
}

// Only a well-formed stream yields an Arrival. A stream of another shape is skipped without
// failing the player, unlike a message that cannot be decoded.
std::optional<Arrival> RoomProtocol::Receive(Player& p, std::span<const uint8_t> data, uint8_t) {
  std::string error;
  auto m = wire::DecodeServerMessage(std::as_bytes(data), error, wire::PayloadForm::Values);
  if (!m) {
    p.failed = true;
    p.failure = "undecodable message from the server: " + error;
    return std::nullopt;
  }
  if (const auto* s = std::get_if<StreamEvent>(&*m)) {
    // [position, rotation, send time high, send time low]
    const auto* parts = s->state.Get<wire::StreamParts>();
    if (!parts || parts->empty() || (*parts)[0].size() != 4) return std::nullopt;
    const auto& v = (*parts)[0];
    const int* hi = std::get_if<int>(&v[2]);
    const int* lo = std::get_if<int>(&v[3]);
    if (!hi || !lo) return std::nullopt;
    // The casts to uint32_t stop sign extension: a low half of -1 must fill the low 32 bits and
    // leave the high ones alone.
    return Arrival{int64_t((uint64_t(uint32_t(*hi)) << 32) | uint32_t(*lo))};
  }
  if (const auto* call = std::get_if<RpcEvent>(&*m)) {
    ++p.callsSeen;
    if (call->method.starts_with("Fill")) ++p.fillSeen;
  } else if (std::holds_alternative<CreatedEvent>(*m)) {
    ++p.objectsSeen;
  } else if (std::holds_alternative<Welcome>(*m)) {
    SendMessage(p, JoinOrCreateRequest{roomPrefix_ + std::to_string(p.room), 8, true, true});
  } else if (const auto* j = std::get_if<RoomJoined>(&*m)) {
    p.actor = j->actor;
    p.members = int(j->players.size());
    p.view = int64_t(j->actor) * kViewsPerActor + 1;
    SendMessage(p, InstantiateRequest{"LoadRig", {int(p.view)}, wire::CreationPayload({})});
  } else if (std::holds_alternative<PlayerEntered>(*m)) {
    ++p.members;
  } else if (std::holds_alternative<PlayerLeft>(*m)) {
    --p.members;
  } else if (const auto* f = std::get_if<RequestFailed>(&*m)) {
    p.failed = true;
    p.failure = "room request failed: " + f->message;
  } else if (const auto* r = std::get_if<Refused>(&*m)) {
    ++p.refused;
    p.lastRefusal = r->reason;
  } else if (const auto* g = std::get_if<Goodbye>(&*m)) {
    p.failed = true;
    p.failure = "the server said goodbye: " + g->reason;
  }
  // Ready once the room is full and every other character exists: when every player is
  // ready, the server has taken every creation, so no stream meets a view it lacks.
  if (p.actor && p.members >= int(p.roomSize) && p.objectsSeen >= int(p.roomSize) - 1) p.ready = true;
  return std::nullopt;
}

void RoomProtocol::SendView(Player& p, int64_t sentNs) {
  const auto t = uint64_t(sentNs);
  // z moves 0.1 per send and wraps from 99.9 back to 0 after 1000 sends.
  const float x = float(p.seat), z = float(p.seq++ % 1000) * 0.1f;
  // Time 4294967301 goes out as high half 1 and low half 5, which Receive joins again.
  wire::StreamParts parts{{Vec3{x, 1.5f, z}, Quat{0, 0.38f, 0, 0.92f}, int(uint32_t(t >> 32)),
                           int(uint32_t(t))}};
  SendMessage(p, StreamRequest{int(p.view), wire::StreamPayload(std::move(parts))});
}

bool RoomProtocol::SendBufferedCall(Player& p) {
  // The character choice, resent now and then: the server keeps only the newest.
  SendMessage(p, RpcRequest{int(p.view), CallTarget::AllBuffered, "ChangeCaracter",
                            wire::ArgsPayload({int(p.seq % 12)})});
  return true;
}

void RoomProtocol::FillCache(Player& p, uint32_t from, uint32_t to) {
  // The range is half open: 0 to 3 sends Fill0, Fill1 and Fill2. The number gives each call a
  // method name of its own, and Receive counts them by the shared prefix.
  for (uint32_t i = from; i < to; ++i)
    SendMessage(p, RpcRequest{int(p.view), CallTarget::AllBuffered, "Fill" + std::to_string(i),
                              wire::ArgsPayload({Fill(i)})});
}

uint32_t RoomProtocol::GoodbyeData() const { return enetx::kGoodbyeData; }

}  // namespace pr::load
