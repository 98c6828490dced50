#pragma once
// The wire form of the room messages. A packet is a fixed 12-byte envelope followed by one
// MessagePack array, the message's fields:
//
//   byte 0      'P' (0x50)
//   byte 1      protocol version (server::kProtocolVersion)
//   byte 2      message kind (Kind below)
//   byte 3      0
//   bytes 4-7   sender actor, little endian (server to client; 0 from a client: the
//               server stamps the sender itself)
//   bytes 8-11  view id, little endian (remote calls and streams; else 0)
//
// Payloads (call arguments, stream states, creation data) travel as MessagePack "bin" fields
// holding their own MessagePack value, so the server can pass them on as bytes. Every decode
// of bytes from the network goes through DecodeClientMessage / DecodeServerMessage: sizes,
// counts, string lengths and nesting are bounded, and anything that breaks a bound, has a
// wrong type or trailing bytes is an error, never an exception or a crash.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Arg.h"
#include "platform/net/ViewStream.h"
#include "platform/net/server/RoomMessages.h"

namespace pr::wire {

inline constexpr std::size_t kHeaderBytes = 12;
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;
inline constexpr std::size_t kMaxStringBytes = 4096;
inline constexpr std::size_t kMaxArrayItems = 1024;
inline constexpr std::size_t kMaxArgs = 64;
inline constexpr std::size_t kMaxStreamParts = 64;
inline constexpr std::size_t kMaxStreamValues = 256;
// A full room list is sent in pieces of at most this many rooms.
inline constexpr std::size_t kRoomsPerListMessage = 400;

using StreamParts = std::vector<std::vector<StreamValue>>;

// The pose and data of a networked creation.
struct CreationData {
  Vec3 position{0};
  Quat rotation = QuatIdentity();
  Args data;
};

// A payload kept as the bytes that came in (the server's form).
struct RawPayload {
  std::vector<std::byte> bytes;
};

// How decoded payloads are held: the server keeps them as checked bytes, clients as values.
enum class PayloadForm { Raw, Values };

std::vector<std::byte> Encode(const server::ClientMessage& m);
std::vector<std::byte> Encode(const server::ServerMessage& m);

std::optional<server::ClientMessage> DecodeClientMessage(std::span<const std::byte> bytes, std::string& error,
                                                         PayloadForm form = PayloadForm::Raw);
std::optional<server::ServerMessage> DecodeServerMessage(std::span<const std::byte> bytes, std::string& error,
                                                         PayloadForm form = PayloadForm::Values);

// The envelope alone: the protocol version of a packet (0 when it is not one of ours).
int ProtocolOf(std::span<const std::byte> bytes);

// Typed payloads with their encoded size.
server::Payload ArgsPayload(Args args);
server::Payload StreamPayload(StreamParts parts);
server::Payload CreationPayload(CreationData data);

}  // namespace pr::wire
