/*
 * Turns the client and server message variants into packets and back. Encoding visits the variant
 * with a writer that fills a MessagePack body and a Header, and Finish then joins the two.
 * Decoding checks the envelope, unpacks the body within limits and hands it to ReadClient or
 * ReadServer, which build the message; a failure on the way is thrown and becomes an error text in
 * Decode. Both directions must agree on two things kept by hand: the reader's case numbers equal
 * the variant indexes, and fields are read in the order they were written.
 */
#include "platform/net/wire/Wire.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <msgpack.hpp>
#include <type_traits>

namespace pr::wire {

using namespace server;

namespace {

constexpr std::uint8_t kMagic = 0x50;  // 'P'
// Server messages are numbered after the client ones.
constexpr std::uint8_t kServerKinds = 64;
// Client kinds are the plain variant index, so they must stay under 64 to keep clear of the
// server's range.
static_assert(std::variant_size_v<ClientMessage> < kServerKinds);
// A server kind is 64 plus the variant index and must fit the one kind byte of the header, which
// leaves room for indexes up to 191.
static_assert(std::variant_size_v<ServerMessage> < 256 - kServerKinds);

using Packer = msgpack::packer<msgpack::sbuffer>;

// Most messages are a few dozen bytes. Buffers and zones this small come from malloc's
// per-thread cache; msgpack's defaults (8 KiB each) went to the heap two or three times a
// message, and made it consolidate its free lists each time. Larger ones grow as needed.
constexpr std::size_t kStartBytes = 512;

// A decode failure: thrown inside this file only and turned into an error text.
struct Bad {
  // Bad does not derive from std::exception, so a handler for std::exception lets it pass. Decode
  // therefore has a separate catch for it, and code that calls Fail must run below Decode.
  std::string why;
};
// Being noreturn lets functions such as ReadArg end a switch branch here without returning a
// value.
[[noreturn]] void Fail(std::string why) { throw Bad{std::move(why)}; }

// The limits are, in order: array items, map entries, string bytes, bin bytes, extension bytes and
// nesting depth. They apply while parsing, before a reader sees the object. No message uses maps
// or extensions, hence the zeros. Payloads are unpacked by a separate call, so their nesting is
// counted from zero again.
msgpack::unpack_limit Limits() {
  return msgpack::unpack_limit(kMaxArrayItems, 0, kMaxStringBytes, kMaxMessageBytes, 0, 8);
}

// --- writing --------------------------------------------------------------------------------

// Always a float32: the packer's own pack_float writes whole numbers as integers, and a
// call's argument must keep its kind.
void PutFloat(Packer& p, float f) {
  // The bits are copied into an integer so that the shifts give MessagePack's big-endian order on
  // any host. 1.0f has the bits 0x3F800000 and is written as ca 3f 80 00 00, where 0xca is the
  // float32 tag.
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  const char raw[5] = {static_cast<char>(0xca), static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                       static_cast<char>(bits >> 8), static_cast<char>(bits)};
  p.pack_bin_body(raw, sizeof raw);  // writes the bytes as they are
}

// Three floats in an array, 16 bytes in all. The item count is what tells a vector from a
// quaternion when ReadStreamValue meets an array, so neither count can change alone.
void PutVec3(Packer& p, const Vec3& v) {
  p.pack_array(3);
  PutFloat(p, v.x);
  PutFloat(p, v.y);
  PutFloat(p, v.z);
}
void PutQuat(Packer& p, const Quat& q) {
  p.pack_array(4);
  PutFloat(p, q.x);
  PutFloat(p, q.y);
  PutFloat(p, q.z);
  PutFloat(p, q.w);
}
void PutString(Packer& p, const std::string& s) { p.pack(s); }

// Serves both call arguments and stream values. The type test is made at compile time for each
// alternative, and whatever is not named falls to PutQuat, so a new alternative needs its own
// branch here as well as in ReadArg or ReadStreamValue and a SizeOf overload.
template <typename V>
void PutValue(Packer& p, const V& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) p.pack(x);
        else if constexpr (std::is_same_v<T, int>) p.pack(x);
        else if constexpr (std::is_same_v<T, float>) PutFloat(p, x);
        else if constexpr (std::is_same_v<T, std::string>) PutString(p, x);
        else if constexpr (std::is_same_v<T, Vec3>) PutVec3(p, x);
        else PutQuat(p, x);
      },
      v);
}
void PutArgs(Packer& p, const Args& args) {
  p.pack_array(static_cast<std::uint32_t>(args.size()));
  for (const Arg& a : args) PutValue(p, a);
}

std::vector<std::byte> Bytes(const msgpack::sbuffer& b) {
  std::vector<std::byte> out(b.size());
  // An empty vector may give a null data pointer, which memcpy must not be handed even for zero
  // bytes.
  if (b.size()) std::memcpy(out.data(), b.data(), b.size());
  return out;
}

// The payload's bytes: as they came (server) or encoded from its values (client).
std::vector<std::byte> PayloadBytes(const Payload& pl) {
  // Bytes that were kept raw go out unchanged, so a relayed payload is not encoded a second time.
  if (const auto* raw = pl.Get<RawPayload>()) return raw->bytes;
  msgpack::sbuffer b(kStartBytes);
  Packer p(b);
  if (const auto* args = pl.Get<Args>()) {
    PutArgs(p, *args);
  } else if (const auto* parts = pl.Get<StreamParts>()) {
    // A stream is an array of parts, each an array of values. The part boundaries survive the
    // trip, empty parts included.
    p.pack_array(static_cast<std::uint32_t>(parts->size()));
    for (const auto& part : *parts) {
      p.pack_array(static_cast<std::uint32_t>(part.size()));
      for (const StreamValue& v : part) PutValue(p, v);
    }
  } else if (const auto* k = pl.Get<CreationData>()) {
    // Position, rotation and arguments, in the order ReadPayload takes them apart.
    p.pack_array(3);
    PutVec3(p, k->position);
    PutQuat(p, k->rotation);
    PutArgs(p, k->data);
  } else {
    // Nil is a value of one byte, so the bin field is not empty even here. ReadPayload accepts nil
    // for each payload kind, and it stays distinct from an empty argument list, which is an empty
    // array.
    p.pack_nil();  // no payload
  }
  return Bytes(b);
}

// The payload is encoded into its own buffer first because the bin header states the length ahead
// of the bytes. To the outer MessagePack value the result is one opaque field.
void PutPayload(Packer& p, const Payload& pl) {
  const std::vector<std::byte> bytes = PayloadBytes(pl);
  p.pack_bin(static_cast<std::uint32_t>(bytes.size()));
  p.pack_bin_body(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
}

void PutInts(Packer& p, const std::vector<int>& v) {
  p.pack_array(static_cast<std::uint32_t>(v.size()));
  for (int x : v) p.pack(x);
}

// Six fields in a fixed order; ReadRoomInfo demands exactly six. The function is shared by the
// room list and the directory listing, so a change of shape affects both.
void PutRoomInfo(Packer& p, const RoomInfo& r) {
  p.pack_array(6);
  PutString(p, r.name);
  p.pack(r.playerCount);
  p.pack(static_cast<int>(r.maxPlayers));
  p.pack(r.isOpen);
  p.pack(r.isVisible);
  p.pack(r.removedFromList);
}

void PutPlayer(Packer& p, const Player& pl) {
  p.pack_array(3);
  p.pack(pl.actorNumber);
  PutString(p, pl.nickName);
  p.pack(pl.isInactive);
}

// The parts of the envelope that vary between messages. A writer sets only the ids its message
// has, and the zero defaults go out for the rest.
struct Header {
  std::uint8_t kind = 0;
  std::int32_t sender = 0;
  std::int32_t viewId = 0;
};

std::vector<std::byte> Finish(const Header& h, const msgpack::sbuffer& body) {
  std::vector<std::byte> out(kHeaderBytes + body.size());
  out[0] = std::byte{kMagic};
  out[1] = std::byte{static_cast<std::uint8_t>(kProtocolVersion)};
  out[2] = std::byte{h.kind};
  out[3] = std::byte{0};
  // Writes the lowest byte first whatever the host's byte order. The cast to unsigned keeps the
  // bit pattern of a negative id and makes the shifts well defined. View id 1001 (0x3E9) becomes
  // e9 03 00 00. ReadHeader's get32 is the inverse.
  auto put32 = [&](std::size_t at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[at + i] = std::byte{static_cast<std::uint8_t>(u >> (8 * i))};
  };
  put32(4, h.sender);
  put32(8, h.viewId);
  if (body.size()) std::memcpy(out.data() + kHeaderBytes, body.data(), body.size());
  return out;
}

// One writer per message kind: fields into the body, ids into the header.
struct ClientWriter {
  // Both members are references to locals of Encode, so a writer is only good for the one
  // std::visit call it is made for. Each pack_array count must equal the number of fields packed
  // after it, a nested array or payload counting as one; a wrong count leaves a body that does not
  // parse as one complete value.
  Packer& p;
  Header& h;
  void operator()(const Hello& m) {
    // The ticket only when there is one: a Hello without it is what every server reads.
    p.pack_array(m.ticket.empty() ? 3 : 4);
    p.pack(m.protocol);
    PutString(p, m.gameVersion);
    PutString(p, m.nickName);
    if (!m.ticket.empty()) PutString(p, m.ticket);
  }
  // A message without fields still writes an empty array, one byte long. With no body at all
  // Unpack would fail, since it needs one complete value.
  void operator()(const JoinLobbyRequest&) { p.pack_array(0); }
  void operator()(const LeaveLobbyRequest&) { p.pack_array(0); }
  void operator()(const JoinRandomRequest&) { p.pack_array(0); }
  void operator()(const CreateRoomRequest& m) {
    p.pack_array(5);
    PutString(p, m.name);
    p.pack(m.maxPlayers);
    p.pack(m.isOpen);
    p.pack(m.isVisible);
    p.pack(m.bots);
  }
  void operator()(const JoinRoomRequest& m) {
    p.pack_array(1);
    PutString(p, m.name);
  }
  void operator()(const JoinOrCreateRequest& m) {
    p.pack_array(5);
    PutString(p, m.name);
    p.pack(m.maxPlayers);
    p.pack(m.isOpen);
    p.pack(m.isVisible);
    p.pack(m.bots);
  }
  // The token is packed with its full unsigned range and is read back with U64, not with the
  // 32-bit reader used for the actor.
  void operator()(const RejoinRequest& m) {
    p.pack_array(3);
    PutString(p, m.name);
    p.pack(m.actor);
    p.pack(m.token);
  }
  void operator()(const LeaveRoomRequest&) { p.pack_array(0); }
  void operator()(const ChangeRoomRequest& m) {
    p.pack_array(2);
    p.pack(static_cast<int>(m.prop));
    p.pack(m.value);
  }
  void operator()(const LoadLevelRequest& m) {
    p.pack_array(1);
    PutString(p, m.level);
  }
  // The view id travels in the envelope, not in the body, so the three items here are target,
  // method and arguments.
  void operator()(const RpcRequest& m) {
    h.viewId = m.viewId;
    p.pack_array(3);
    p.pack(static_cast<int>(m.target));
    PutString(p, m.method);
    PutPayload(p, m.args);
  }
  void operator()(const InstantiateRequest& m) {
    p.pack_array(3);
    PutString(p, m.templateName);
    PutInts(p, m.viewIds);
    PutPayload(p, m.data);
  }
  void operator()(const DestroyRequest& m) {
    p.pack_array(1);
    PutInts(p, m.viewIds);
  }
  void operator()(const StreamRequest& m) {
    h.viewId = m.viewId;
    p.pack_array(1);
    PutPayload(p, m.state);
  }
  void operator()(const JoinReservedRequest& m) {
    p.pack_array(2);
    PutString(p, m.name);
    PutString(p, m.reservation);
  }
  void operator()(const ListRoomsRequest&) { p.pack_array(0); }
};

struct ServerWriter {
  Packer& p;
  Header& h;
  void operator()(const Welcome&) { p.pack_array(0); }
  void operator()(const Goodbye& m) {
    p.pack_array(2);
    p.pack(static_cast<int>(m.cause));
    PutString(p, m.reason);
  }
  void operator()(const LobbyJoined&) { p.pack_array(0); }
  void operator()(const LobbyLeft&) { p.pack_array(0); }
  // The body array is the list itself, with no enclosing field array, so its length is the number
  // of rooms. It is not split here: the reader accepts at most kRoomsPerListMessage rooms, and the
  // caller has to keep to that.
  void operator()(const RoomListUpdate& m) {
    p.pack_array(static_cast<std::uint32_t>(m.rooms.size()));
    for (const RoomInfo& r : m.rooms) PutRoomInfo(p, r);
  }
  // Eleven items, the player list counting as one. The bot count comes last because ReadServer
  // treats it as optional; a field put before it would shift the positions of those that follow.
  void operator()(const RoomJoined& m) {
    p.pack_array(11);
    PutString(p, m.name);
    p.pack(m.maxPlayers);
    p.pack(m.isOpen);
    p.pack(m.isVisible);
    p.pack_array(static_cast<std::uint32_t>(m.players.size()));
    for (const Player& pl : m.players) PutPlayer(p, pl);
    p.pack(m.master);
    p.pack(m.actor);
    p.pack(m.token);
    p.pack(m.created);
    p.pack(m.rejoined);
    p.pack(m.bots);
  }
  void operator()(const RequestFailed& m) {
    p.pack_array(3);
    p.pack(static_cast<int>(m.request));
    p.pack(static_cast<int>(m.code));
    PutString(p, m.message);
  }
  void operator()(const PlayerEntered& m) {
    p.pack_array(1);
    PutPlayer(p, m.player);
  }
  // The actor concerned goes into the envelope's sender slot and the body stays empty.
  // PlayerActivity and MasterSwitched use the slot the same way.
  void operator()(const PlayerLeft& m) { h.sender = m.actor, p.pack_array(0); }
  void operator()(const PlayerActivity& m) {
    h.sender = m.actor;
    p.pack_array(1);
    p.pack(m.inactive);
  }
  void operator()(const MasterSwitched& m) { h.sender = m.actor, p.pack_array(0); }
  void operator()(const RoomChanged& m) {
    p.pack_array(2);
    p.pack(static_cast<int>(m.prop));
    p.pack(m.value);
  }
  void operator()(const LevelChange& m) {
    p.pack_array(1);
    PutString(p, m.level);
  }
  void operator()(const RpcEvent& m) {
    h.sender = m.sender;
    h.viewId = m.viewId;
    p.pack_array(2);
    PutString(p, m.method);
    PutPayload(p, m.args);
  }
  // The owner takes the sender slot; ReadServer passes h.sender back as the owner.
  void operator()(const CreatedEvent& m) {
    h.sender = m.owner;
    p.pack_array(3);
    PutString(p, m.templateName);
    PutInts(p, m.viewIds);
    PutPayload(p, m.data);
  }
  void operator()(const DestroyedEvent& m) { h.viewId = m.viewId, p.pack_array(0); }
  void operator()(const StreamEvent& m) {
    h.sender = m.sender;
    h.viewId = m.viewId;
    p.pack_array(1);
    PutPayload(p, m.state);
  }
  void operator()(const RoomLeft&) { p.pack_array(0); }
  void operator()(const Refused& m) {
    p.pack_array(1);
    PutString(p, m.reason);
  }
  void operator()(const Redirect& m) {
    p.pack_array(4);
    p.pack(static_cast<int>(m.request));
    PutString(p, m.name);
    PutString(p, m.address);
    PutString(p, m.reservation);
  }
  // Two fields, the rooms and the flag for more. Each room is an array of four whose first item is
  // the six-item array from PutRoomInfo, so the nesting is four levels deep, within the eight that
  // Limits allows.
  void operator()(const RoomDirectoryListing& m) {
    p.pack_array(2);
    p.pack_array(static_cast<std::uint32_t>(m.rooms.size()));
    for (const ListedRoom& r : m.rooms) {
      p.pack_array(4);
      PutRoomInfo(p, r.info);
      PutString(p, r.server);
      PutString(p, r.address);
      p.pack(r.draining);
    }
    p.pack(m.more);
  }
};

// --- reading --------------------------------------------------------------------------------

using Obj = msgpack::object;

// The count check is what allows callers to index the result without further tests: after Array(o,
// 3, 4, ...) items 0 to 2 exist and item 3 needs a size check. The span points into the unpacked
// object's memory and must not outlive its handle.
std::span<const Obj> Array(const Obj& o, std::size_t min, std::size_t max, const char* what) {
  if (o.type != msgpack::type::ARRAY) Fail(std::string(what) + ": an array is expected");
  if (o.via.array.size < min || o.via.array.size > max)
    Fail(std::string(what) + ": " + std::to_string(o.via.array.size) + " items (" + std::to_string(min) + " to " +
         std::to_string(max) + " allowed)");
  return {o.via.array.ptr, o.via.array.size};
}

// Reads an integer within lo to hi, both inclusive, by default the int32 range. hi must not be
// negative, because it is compared as unsigned.
std::int64_t Int(const Obj& o, const char* what, std::int64_t lo = std::numeric_limits<std::int32_t>::min(),
                 std::int64_t hi = std::numeric_limits<std::int32_t>::max()) {
  std::int64_t v = 0;
  if (o.type == msgpack::type::POSITIVE_INTEGER) {
    // Compared before the cast: a value of 2^63 or more would turn negative in an int64 and could
    // then pass the upper check below.
    if (o.via.u64 > static_cast<std::uint64_t>(hi)) Fail(std::string(what) + ": out of range");
    v = static_cast<std::int64_t>(o.via.u64);
  } else if (o.type == msgpack::type::NEGATIVE_INTEGER) {
    v = o.via.i64;
  } else {
    Fail(std::string(what) + ": an integer is expected");
  }
  if (v < lo || v > hi) Fail(std::string(what) + ": out of range");
  return v;
}
int Int32(const Obj& o, const char* what) { return static_cast<int>(Int(o, what)); }

// For tokens, which may use all 64 bits. MessagePack marks negative numbers with a type of their
// own, so they are refused here by the type test.
std::uint64_t U64(const Obj& o, const char* what) {
  if (o.type != msgpack::type::POSITIVE_INTEGER) Fail(std::string(what) + ": an unsigned integer is expected");
  return o.via.u64;
}

bool Bool(const Obj& o, const char* what) {
  if (o.type != msgpack::type::BOOLEAN) Fail(std::string(what) + ": a boolean is expected");
  return o.via.boolean;
}

// Integers are refused even when whole, matching PutFloat, which writes 2.0f as a float and not as
// 2.
float Float(const Obj& o, const char* what) {
  double d = 0;
  // msgpack widens a float32 to double when unpacking, so both wire types are found in f64.
  if (o.type == msgpack::type::FLOAT32 || o.type == msgpack::type::FLOAT64)
    d = o.via.f64;
  else
    Fail(std::string(what) + ": a float is expected");
  // The range is tested on the double, before narrowing. 1e39 is finite as a double but beyond the
  // largest float, about 3.4e38, and is refused; so are NaN and the infinities.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
    Fail(std::string(what) + ": not a finite float");
  return static_cast<float>(d);
}

// The parser has already capped strings at kMaxStringBytes; max sets a tighter bound for fields
// such as names. The bytes are copied, so the result stays valid after the unpacked object is
// gone.
std::string String(const Obj& o, const char* what, std::size_t max = kMaxStringBytes) {
  if (o.type != msgpack::type::STR) Fail(std::string(what) + ": a string is expected");
  if (o.via.str.size > max) Fail(std::string(what) + ": longer than " + std::to_string(max) + " bytes");
  return std::string(o.via.str.ptr, o.via.str.size);
}

Vec3 ReadVec3(const Obj& o, const char* what) {
  auto a = Array(o, 3, 3, what);
  return Vec3(Float(a[0], what), Float(a[1], what), Float(a[2], what));
}
// Takes a span already known to hold four items and does not check the count itself. Both callers
// make sure of it first.
Quat ReadQuat(std::span<const Obj> a, const char* what) {
  Quat q = QuatIdentity();
  q.x = Float(a[0], what);
  q.y = Float(a[1], what);
  q.z = Float(a[2], what);
  q.w = Float(a[3], what);
  return q;
}

// The wire type alone decides which alternative comes out, so the number 1 gives an int and 1.0 a
// float. Integers must fit 32 bits, and an array must be exactly three floats.
Arg ReadArg(const Obj& o) {
  switch (o.type) {
    case msgpack::type::BOOLEAN: return o.via.boolean;
    case msgpack::type::POSITIVE_INTEGER:
    case msgpack::type::NEGATIVE_INTEGER: return Int32(o, "argument");
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64: return Float(o, "argument");
    case msgpack::type::STR: return String(o, "argument");
    case msgpack::type::ARRAY: return ReadVec3(o, "argument");
    default: Fail("argument: not a value a call can carry");
  }
}
// Stream values are the argument kinds plus quaternions. An array of four is taken as a
// quaternion; everything else, arrays of other lengths included, goes to ReadArg, which accepts
// only three.
StreamValue ReadStreamValue(const Obj& o) {
  if (o.type == msgpack::type::ARRAY && o.via.array.size == 4)
    return ReadQuat({o.via.array.ptr, 4}, "stream value");
  const Arg a = ReadArg(o);
  // Arg and StreamValue are different variants, so the value held is taken out and put into the
  // wider one.
  return std::visit([](const auto& x) -> StreamValue { return x; }, a);
}
Args ReadArgs(const Obj& o) {
  Args out;
  for (const Obj& a : Array(o, 0, kMaxArgs, "arguments")) out.push_back(ReadArg(a));
  return out;
}

// The payload bytes do not say which shape they should have. The message kind decides, and
// ReadClient and ReadServer pass it in.
enum class PayloadKind { Args, Stream, Creation };

// Parses exactly one MessagePack value out of the given bytes. The returned handle owns the zone
// in which the object's arrays live, so whoever reads the object must keep the handle alive.
msgpack::object_handle Unpack(const char* data, std::size_t size, const char* what) {
  std::size_t off = 0;
  // The zone is created here, instead of letting msgpack make one, so that it starts at
  // kStartBytes.
  auto zone = std::make_unique<msgpack::zone>(kStartBytes);
  msgpack::object o;
  try {
    o = msgpack::unpack(*zone, data, size, off, nullptr, nullptr, Limits());
  } catch (const std::exception& e) {
    // Parser exceptions, for a truncated value or a broken limit, become Bad with the name of what
    // was being read.
    Fail(std::string(what) + ": " + e.what());
  }
  // The parser stops after the first complete value and leaves off at its end. Without this test,
  // extra bytes behind a valid message would go unnoticed.
  if (off != size) Fail(std::string(what) + ": " + std::to_string(size - off) + " bytes after its end");
  return msgpack::object_handle(o, std::move(zone));
}

// The payload's values, checked. The server keeps the bytes once they check out.
Payload ReadPayload(const Obj& o, PayloadKind kind, PayloadForm form) {
  if (o.type != msgpack::type::BIN) Fail("payload: bytes are expected");
  const char* data = o.via.bin.ptr;
  const std::size_t size = o.via.bin.size;
  // The bin content is a MessagePack value in its own right and gets a second, independent parse
  // under the same limits. An empty bin fails here because it holds no value.
  msgpack::object_handle h = Unpack(data, size, "payload");
  const Obj& v = h.get();
  Payload out;
  if (v.type == msgpack::type::NIL) {
    // Nil leaves the payload without a value but still records its encoded size of one byte.
    out.size = size;
  } else if (kind == PayloadKind::Args) {
    out = Payload::Of(ReadArgs(v), size);
  } else if (kind == PayloadKind::Stream) {
    StreamParts parts;
    std::size_t values = 0;
    for (const Obj& part : Array(v, 0, kMaxStreamParts, "stream")) {
      auto& out_part = parts.emplace_back();
      for (const Obj& x : Array(part, 0, kMaxStreamValues, "stream part")) {
        // The count runs over all parts together. The bound on each part alone would admit 64
        // times 256 values; with the running total, two parts of 200 fail at the 57th value of the
        // second.
        if (++values > kMaxStreamValues) Fail("stream: more than " + std::to_string(kMaxStreamValues) + " values");
        out_part.push_back(ReadStreamValue(x));
      }
    }
    out = Payload::Of(std::move(parts), size);
  } else {
    auto a = Array(v, 3, 3, "creation data");
    CreationData k;
    k.position = ReadVec3(a[0], "creation position");
    k.rotation = ReadQuat(Array(a[1], 4, 4, "creation rotation"), "creation rotation");
    k.data = ReadArgs(a[2]);
    out = Payload::Of(std::move(k), size);
  }
  // The values parsed above have served as the check and are replaced by the bytes. This must come
  // after the parsing, or bytes of the wrong shape would be passed on. The copy is needed because
  // data points into memory owned by the outer message's handle.
  if (form == PayloadForm::Raw) {
    RawPayload raw;
    raw.bytes.resize(size);
    if (size) std::memcpy(raw.bytes.data(), data, size);
    out = Payload::Of(std::move(raw), size);
  }
  return out;
}

// At most 64 ids per message. An empty list is accepted, so callers must cope with one.
std::vector<int> ReadViewIds(const Obj& o) {
  std::vector<int> out;
  for (const Obj& x : Array(o, 0, 64, "view ids")) out.push_back(Int32(x, "view id"));
  return out;
}

RoomInfo ReadRoomInfo(const Obj& o) {
  auto a = Array(o, 6, 6, "room");
  RoomInfo r;
  r.name = String(a[0], "room name", 256);
  r.playerCount = Int32(a[1], "player count");
  // The range check to 255 comes before the cast, so the narrowing to one byte cannot wrap 256
  // round to 0.
  r.maxPlayers = static_cast<std::uint8_t>(Int(a[2], "maximum players", 0, 255));
  r.isOpen = Bool(a[3], "open");
  r.isVisible = Bool(a[4], "visible");
  r.removedFromList = Bool(a[5], "removed");
  return r;
}

Player ReadPlayer(const Obj& o) {
  auto a = Array(o, 3, 3, "player");
  Player p;
  p.actorNumber = Int32(a[0], "actor");
  p.nickName = String(a[1], "nick name", 256);
  p.isInactive = Bool(a[2], "inactive");
  return p;
}

// last is the highest accepted number, inclusive, and the enumerators are assumed to run from 0
// without gaps. An enum that gains a value needs the limit raised at each of its call sites, or
// the new value is refused as out of range.
template <typename E>
E Enum(const Obj& o, const char* what, int last) {
  return static_cast<E>(Int(o, what, 0, last));
}

// The case numbers are the indexes of ClientMessage's alternatives, since Encode writes m.index().
// Inserting or reordering alternatives renumbers the later ones on the wire; adding at the end
// keeps the existing ones. The header's sender is not read here, so what a client puts there has
// no effect on the message.
ClientMessage ReadClient(const Header& h, const Obj& b, PayloadForm form) {
  switch (h.kind) {
    case 0: {
      auto a = Array(b, 3, 4, "hello");
      return Hello{Int32(a[0], "protocol"), String(a[1], "game version", 256), String(a[2], "nick name", 256),
                   a.size() > 3 ? String(a[3], "ticket", 1024) : std::string()};
    }
    // The result is dropped on purpose: the call is there for its check that the body is an array
    // without items.
    case 1: Array(b, 0, 0, "join lobby"); return JoinLobbyRequest{};
    case 2: Array(b, 0, 0, "leave lobby"); return LeaveLobbyRequest{};
    case 3: Array(b, 0, 0, "join random"); return JoinRandomRequest{};
    case 4: {
      // Four fields are accepted as well as five. When the bot count is absent it becomes -1, so
      // it differs from a sent 0.
      auto a = Array(b, 4, 5, "create room");
      return CreateRoomRequest{String(a[0], "room name", 256), Int32(a[1], "maximum players"),
                               Bool(a[2], "open"), Bool(a[3], "visible"), a.size() > 4 ? Int32(a[4], "bots") : -1};
    }
    case 5: {
      auto a = Array(b, 1, 1, "join room");
      return JoinRoomRequest{String(a[0], "room name", 256)};
    }
    case 6: {
      auto a = Array(b, 4, 5, "join or create");
      return JoinOrCreateRequest{String(a[0], "room name", 256), Int32(a[1], "maximum players"),
                                 Bool(a[2], "open"), Bool(a[3], "visible"),
                                 a.size() > 4 ? Int32(a[4], "bots") : -1};
    }
    case 7: {
      auto a = Array(b, 3, 3, "rejoin");
      return RejoinRequest{String(a[0], "room name", 256), Int32(a[1], "actor"), U64(a[2], "token")};
    }
    case 8: Array(b, 0, 0, "leave room"); return LeaveRoomRequest{};
    case 9: {
      auto a = Array(b, 2, 2, "room change");
      return ChangeRoomRequest{Enum<RoomProp>(a[0], "room property", 2), Int32(a[1], "value")};
    }
    case 10: {
      auto a = Array(b, 1, 1, "level load");
      return LoadLevelRequest{String(a[0], "level", 256)};
    }
    case 11: {
      auto a = Array(b, 3, 3, "remote call");
      return RpcRequest{h.viewId, Enum<CallTarget>(a[0], "call target", 4), String(a[1], "method", 256),
                        ReadPayload(a[2], PayloadKind::Args, form)};
    }
    case 12: {
      auto a = Array(b, 3, 3, "instantiate");
      return InstantiateRequest{String(a[0], "template", 256), ReadViewIds(a[1]),
                                ReadPayload(a[2], PayloadKind::Creation, form)};
    }
    case 13: {
      auto a = Array(b, 1, 1, "destroy");
      return DestroyRequest{ReadViewIds(a[0])};
    }
    case 14: {
      auto a = Array(b, 1, 1, "stream");
      return StreamRequest{h.viewId, ReadPayload(a[0], PayloadKind::Stream, form)};
    }
    case 15: {
      auto a = Array(b, 2, 2, "reserved join");
      return JoinReservedRequest{String(a[0], "room name", 256), String(a[1], "reservation", 64)};
    }
    case 16: Array(b, 0, 0, "list rooms"); return ListRoomsRequest{};
    default: Fail("unknown client message kind " + std::to_string(h.kind));
  }
}

// Works like ReadClient, with the case numbers being ServerMessage's indexes. The subtraction is
// done in int, so a client kind such as 5 gives -59 and ends in the default branch.
ServerMessage ReadServer(const Header& h, const Obj& b, PayloadForm form) {
  switch (h.kind - kServerKinds) {
    case 0: Array(b, 0, 0, "welcome"); return Welcome{};
    case 1: {
      auto a = Array(b, 2, 2, "goodbye");
      // The upper limit is the enumerator ServerRefused, so a cause numbered after it would be
      // refused until this line names the new last one.
      return Goodbye{Enum<DisconnectCause>(a[0], "cause", static_cast<int>(DisconnectCause::ServerRefused)),
                     String(a[1], "reason")};
    }
    case 2: Array(b, 0, 0, "lobby joined"); return LobbyJoined{};
    case 3: Array(b, 0, 0, "lobby left"); return LobbyLeft{};
    case 4: {
      RoomListUpdate u;
      for (const Obj& r : Array(b, 0, kRoomsPerListMessage, "room list")) u.rooms.push_back(ReadRoomInfo(r));
      return u;
    }
    case 5: {
      // Ten fields are accepted as well as eleven; without the last one, bots keeps the default
      // given by RoomJoined.
      auto a = Array(b, 10, 11, "room joined");
      RoomJoined j;
      j.name = String(a[0], "room name", 256);
      j.maxPlayers = static_cast<int>(Int(a[1], "maximum players", 0, 255));
      j.isOpen = Bool(a[2], "open");
      j.isVisible = Bool(a[3], "visible");
      for (const Obj& p : Array(a[4], 0, 255, "players")) j.players.push_back(ReadPlayer(p));
      j.master = Int32(a[5], "master");
      j.actor = Int32(a[6], "actor");
      j.token = U64(a[7], "token");
      j.created = Bool(a[8], "created");
      j.rejoined = Bool(a[9], "rejoined");
      if (a.size() > 10) j.bots = Int32(a[10], "bots");
      return j;
    }
    case 6: {
      auto a = Array(b, 3, 3, "request failed");
      return RequestFailed{Enum<RequestKind>(a[0], "request", 2),
                           static_cast<NetErrorCode>(Int(a[1], "error code", 0, 32767)), String(a[2], "message")};
    }
    case 7: {
      auto a = Array(b, 1, 1, "player entered");
      return PlayerEntered{ReadPlayer(a[0])};
    }
    case 8: Array(b, 0, 0, "player left"); return PlayerLeft{h.sender};
    case 9: {
      auto a = Array(b, 1, 1, "player activity");
      return PlayerActivity{h.sender, Bool(a[0], "inactive")};
    }
    case 10: Array(b, 0, 0, "master switched"); return MasterSwitched{h.sender};
    case 11: {
      auto a = Array(b, 2, 2, "room changed");
      return RoomChanged{Enum<RoomProp>(a[0], "room property", 2), Int32(a[1], "value")};
    }
    case 12: {
      auto a = Array(b, 1, 1, "level");
      return LevelChange{String(a[0], "level", 256)};
    }
    case 13: {
      auto a = Array(b, 2, 2, "remote call");
      return RpcEvent{h.sender, h.viewId, String(a[0], "method", 256), ReadPayload(a[1], PayloadKind::Args, form)};
    }
    case 14: {
      auto a = Array(b, 3, 3, "creation");
      return CreatedEvent{h.sender, String(a[0], "template", 256), ReadViewIds(a[1]),
                          ReadPayload(a[2], PayloadKind::Creation, form)};
    }
    case 15: Array(b, 0, 0, "destroy"); return DestroyedEvent{h.viewId};
    case 16: {
      auto a = Array(b, 1, 1, "stream");
      return StreamEvent{h.sender, h.viewId, ReadPayload(a[0], PayloadKind::Stream, form)};
    }
    case 17: Array(b, 0, 0, "room left"); return RoomLeft{};
    case 18: {
      auto a = Array(b, 1, 1, "refused");
      return Refused{String(a[0], "reason")};
    }
    case 19: {
      auto a = Array(b, 4, 4, "redirect");
      return Redirect{Enum<RequestKind>(a[0], "request", 2), String(a[1], "room name", 256),
                      String(a[2], "address", 256), String(a[3], "reservation", 64)};
    }
    case 20: {
      auto a = Array(b, 2, 2, "room directory");
      RoomDirectoryListing l;
      // The bound of kRoomsPerDirectoryMessage applies on top of the parser's general limit for
      // array items.
      for (const Obj& r : Array(a[0], 0, kRoomsPerDirectoryMessage, "rooms")) {
        // A server of before draining sends three fields.
        auto e = Array(r, 3, 4, "listed room");
        l.rooms.push_back(ListedRoom{ReadRoomInfo(e[0]), String(e[1], "server", 256), String(e[2], "address", 256),
                                     e.size() > 3 && Bool(e[3], "draining")});
      }
      l.more = Bool(a[1], "more");
      return l;
    }
    default: Fail("unknown server message kind " + std::to_string(h.kind));
  }
}

Header ReadHeader(std::span<const std::byte> bytes) {
  // This has to come first: the reads below index up to byte 11 without a check of their own.
  if (bytes.size() < kHeaderBytes) Fail("a message of " + std::to_string(bytes.size()) + " bytes is too short");
  if (bytes.size() > kMaxMessageBytes)
    Fail("a message of " + std::to_string(bytes.size()) + " bytes is larger than " +
         std::to_string(kMaxMessageBytes));
  auto u8 = [&](std::size_t i) { return std::to_integer<std::uint8_t>(bytes[i]); };
  // The magic byte is tested before the version, so a foreign packet is reported as such and not
  // as a version mismatch.
  if (u8(0) != kMagic) Fail("not a room message");
  if (u8(1) != kProtocolVersion)
    Fail("protocol version " + std::to_string(u8(1)) + " is not spoken here (this side speaks " +
         std::to_string(kProtocolVersion) + ")");
  if (u8(3) != 0) Fail("reserved header byte is set");
  auto get32 = [&](std::size_t at) {
    std::uint32_t u = 0;
    // Each byte is widened to 32 bits before the shift, so the top byte can reach the sign bit
    // without overflowing an int. e9 03 00 00 gives 0xE9 + (3 << 8) = 1001.
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(u8(at + i)) << (8 * i);
    return static_cast<std::int32_t>(u);
  };
  return Header{u8(2), get32(4), get32(8)};
}

// The shared frame of both decoders and the place where exceptions end. On failure it returns
// nullopt with the reason in error; on success error is left as it was, so callers should test the
// result and not the text.
template <typename Message, typename Reader>
std::optional<Message> Decode(std::span<const std::byte> bytes, std::string& error, Reader read) {
  try {
    const Header h = ReadHeader(bytes);
    msgpack::object_handle body = Unpack(reinterpret_cast<const char*>(bytes.data()) + kHeaderBytes,
                                         bytes.size() - kHeaderBytes, "message body");
    // The message must be complete when read returns, because body and the memory behind its spans
    // are released on leaving this block. The readers therefore copy strings and payload bytes.
    return read(h, body.get());
  } catch (const Bad& b) {
    error = b.why;
  } catch (const std::exception& e) {
    error = std::string("malformed message: ") + e.what();
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::byte> Encode(const ClientMessage& m) {
  msgpack::sbuffer b(kStartBytes);
  Packer p(b);
  Header h;
  h.kind = static_cast<std::uint8_t>(m.index());
  // The writer holds h by reference and may set its ids during the visit, so Finish has to run
  // afterwards.
  std::visit(ClientWriter{p, h}, m);
  return Finish(h, b);
}

std::vector<std::byte> Encode(const ServerMessage& m) {
  msgpack::sbuffer b(kStartBytes);
  Packer p(b);
  Header h;
  // The offset is what ReadServer subtracts again.
  h.kind = static_cast<std::uint8_t>(kServerKinds + m.index());
  std::visit(ServerWriter{p, h}, m);
  return Finish(h, b);
}

std::optional<ClientMessage> DecodeClientMessage(std::span<const std::byte> bytes, std::string& error,
                                                 PayloadForm form) {
  return Decode<ClientMessage>(bytes, error, [&](const Header& h, const Obj& b) { return ReadClient(h, b, form); });
}

std::optional<ServerMessage> DecodeServerMessage(std::span<const std::byte> bytes, std::string& error,
                                                 PayloadForm form) {
  return Decode<ServerMessage>(bytes, error, [&](const Header& h, const Obj& b) { return ReadServer(h, b, form); });
}

// Looks only at the length and the first two bytes, so it also works on packets that ReadHeader
// refuses for their version. That lets a caller tell a peer with another protocol version from a
// stranger.
int ProtocolOf(std::span<const std::byte> bytes) {
  if (bytes.size() < kHeaderBytes || std::to_integer<std::uint8_t>(bytes[0]) != kMagic) return 0;
  return std::to_integer<std::uint8_t>(bytes[1]);
}

// --- typed payloads ---------------------------------------------------------------------------

namespace {
// Bytes one value takes on the wire, at most.
std::size_t SizeOf(const std::string& s) { return s.size() + 5; }
// One byte for the array header and five for each float: 1 + 3 * 5 = 16, and for the quaternion
// below 1 + 4 * 5 = 21.
std::size_t SizeOf(const Vec3&) { return 16; }
std::size_t SizeOf(const Quat&) { return 21; }
// A bool takes one byte on the wire; five is simply a bound that covers it.
std::size_t SizeOf(bool) { return 5; }
std::size_t SizeOf(int) { return 5; }
std::size_t SizeOf(float) { return 5; }
// The overloads for the plain types must stay above this template. For bool, int and float, only
// functions declared before it are found when the visit is compiled.
template <typename... T>
std::size_t SizeOf(const std::variant<T...>& v) {
  return std::visit([](const auto& x) { return SizeOf(x); }, v);
}
std::size_t SizeOf(const Args& args) {
  // Three bytes cover an array header for up to 65535 items. An int and the string "abc" give 3 +
  // 5 + 8 = 16.
  std::size_t n = 3;
  for (const Arg& a : args) n += SizeOf(a);
  return n;
}
}  // namespace

Payload ArgsPayload(Args args) {
  // Measured before the move, since args is emptied by it. The size is an upper estimate, whereas
  // a decoded payload carries its exact encoded size.
  const std::size_t n = SizeOf(args);
  return Payload::Of(std::move(args), n);
}

Payload StreamPayload(StreamParts parts) {
  std::size_t n = 3;
  for (const auto& part : parts) {
    // Each part has an array header of its own. One part with a vector and a quaternion gives 3 +
    // 3 + 16 + 21 = 43, against 39 bytes really written.
    n += 3;
    for (const StreamValue& v : part) n += SizeOf(v);
  }
  return Payload::Of(std::move(parts), n);
}

Payload CreationPayload(CreationData data) {
  // The fixed part needs 38 bytes: 1 for the outer array, 16 for the position and 21 for the
  // rotation. 40 is a bound just above that.
  const std::size_t n = 40 + SizeOf(data.data);
  return Payload::Of(std::move(data), n);
}

}  // namespace pr::wire
