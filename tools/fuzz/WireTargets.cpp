// The wire decoders fed bytes as they would come off the network: the envelope and every
// message kind, in both payload forms. What a decoder accepts must encode again and decode
// to the same bytes, so no accepted message is half-read.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "FuzzTarget.h"
#include "platform/net/wire/Wire.h"

namespace pr::fuzz {
namespace {

using namespace pr::server;

// Aborting turns a broken rule into a crash, which is how a fuzz driver notices a failure; a plain
// return would count the input as passed.
[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "wire: %s\n", what.c_str());
  std::abort();
}

Bytes ToBytes(const std::vector<std::byte>& b) {
  Bytes out(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) out[i] = std::to_integer<std::uint8_t>(b[i]);
  return out;
}

// Decodes the same bytes in both payload forms, which must agree on acceptance and on the kind of
// message. A refusal ends the check early, since there is nothing to encode.
template <typename Message, typename DecodeFn>
void CheckDecoder(std::span<const std::uint8_t> data, DecodeFn decode) {
  const auto bytes = std::as_bytes(data);
  std::string rawError, valuesError;
  const std::optional<Message> raw = decode(bytes, rawError, wire::PayloadForm::Raw);
  const std::optional<Message> values = decode(bytes, valuesError, wire::PayloadForm::Values);
  if (raw.has_value() != values.has_value()) Broken("the payload forms disagree on whether a message is valid");
  if (!raw) {
    if (rawError.empty()) Broken("a refused message without an error text");
    return;
  }
  // index() tells only which alternative the variant holds, so this compares the kinds and not
  // their fields.
  if (raw->index() != values->index()) Broken("the payload forms decode to different kinds");
  // Accepted means fully understood: encoding it again gives a message that decodes to
  // the same encoding, in either form.
  for (const auto& [m, form] : {std::pair{&*raw, wire::PayloadForm::Raw}, std::pair{&*values, wire::PayloadForm::Values}}) {
    // The reference is this first encoding, not the input, so an input that spells a message
    // differently from the encoder still passes as long as the encoding is stable from here on.
    const std::vector<std::byte> once = wire::Encode(*m);
    if (once.size() > wire::kMaxMessageBytes) Broken("re-encoding grew past the size cap");
    std::string error;
    // Decoded in the form that produced the message, so each form is held to its own round trip.
    const std::optional<Message> again = decode(std::span<const std::byte>(once), error, form);
    if (!again) Broken("an accepted message does not decode once re-encoded: " + error);
    if (wire::Encode(*again) != once) Broken("an accepted message does not survive a round trip");
  }
}

void RunClientWire(std::span<const std::uint8_t> data) {
  CheckDecoder<ClientMessage>(data, [](std::span<const std::byte> b, std::string& e, wire::PayloadForm f) {
    return wire::DecodeClientMessage(b, e, f);
  });
}

void RunServerWire(std::span<const std::uint8_t> data) {
  CheckDecoder<ServerMessage>(data, [](std::span<const std::byte> b, std::string& e, wire::PayloadForm f) {
    return wire::DecodeServerMessage(b, e, f);
  });
}

// A seed is a message we encoded: refusing it means the decoder and the encoder disagree.
template <typename Message, typename DecodeFn>
std::vector<Bytes> Checked(std::vector<Bytes> seeds, DecodeFn decode) {
  // Runs whenever a target's seeds are requested, so a mismatch aborts before the first mutation
  // or before a seed file is written. Only the Raw form is tried here; CheckDecoder covers both
  // once a seed is run.
  for (const Bytes& s : seeds) {
    std::string error;
    if (!decode(std::as_bytes(std::span(s)), error, wire::PayloadForm::Raw))
      Broken("a message as the encoder wrote it does not decode: " + error);
  }
  return seeds;
}

// Every kind as its default, then the kinds with fields worth mutating filled in.
template <typename Variant>
void DefaultsOf(std::vector<Bytes>& out) {
  // The index sequence counts through the variant's alternatives and the fold pushes one encoded
  // default for each: three alternatives give indexes 0, 1 and 2. A kind added to the variant gets
  // its seed without a change here.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (out.push_back(ToBytes(wire::Encode(Variant(std::in_place_index<I>)))), ...);
  }(std::make_index_sequence<std::variant_size_v<Variant>>());
}

// Shared by the client and server stream seeds. The parts mix vector, rotation, integer, bool,
// string and float, so mutations reach several value types in one message; the rotation is close
// to unit length (0.38² + 0.92² is about 0.99).
wire::StreamParts Pose() {
  return {{Vec3{1.5f, -2.0f, 30.0f}, Quat{0, 0.38f, 0, 0.92f}, 7, true}, {std::string("part"), 0.25f}};
}

std::vector<Bytes> ClientSeeds() {
  std::vector<Bytes> out;
  DefaultsOf<ClientMessage>(out);
  // The explicit element type converts each struct to the variant, so one loop can encode them
  // all.
  for (const ClientMessage& m : std::initializer_list<ClientMessage>{
           Hello{kProtocolVersion, "2.2.4", "Ana"},
           CreateRoomRequest{"Sala", 8, true, true},
           JoinOrCreateRequest{"InicioPedestal2", 300, false, true},
           RejoinRequest{"Sala", 3, 0x1234567890abcdefull},
           ChangeRoomRequest{RoomProp::IsOpen, 0},
           LoadLevelRequest{"DemoRoom 2"},
           RpcRequest{1000001, CallTarget::AllBuffered, "ChangeCaracter", wire::ArgsPayload({3, 1.5f, true, std::string("x"), Vec3{1, 2, 3}})},
           InstantiateRequest{"Obstaculo", {2000001, 2000002}, wire::CreationPayload({Vec3{1, 2, 3}, Quat{0, 0, 0, 1}, {4}})},
           DestroyRequest{{2000001, 2000002}},
           StreamRequest{1000001, wire::StreamPayload(Pose())},
       })
    out.push_back(ToBytes(wire::Encode(m)));
  // Checked last, so that the defaults and the filled-in messages are both covered.
  return Checked<ClientMessage>(std::move(out), [](std::span<const std::byte> b, std::string& e, wire::PayloadForm f) {
    return wire::DecodeClientMessage(b, e, f);
  });
}

std::vector<Bytes> ServerSeeds() {
  std::vector<Bytes> out;
  DefaultsOf<ServerMessage>(out);
  RoomJoined j;
  j.name = "Sala";
  j.maxPlayers = 8;
  j.players = {Player{1, "Ana", false, false}, Player{2, "Bo", false, true}};
  // Master 1 and actor 2 both match entries in the player list above, which keeps the seed
  // consistent with itself.
  j.master = 1;
  j.actor = 2;
  j.token = 99;
  for (const ServerMessage& m : std::initializer_list<ServerMessage>{
           Goodbye{DisconnectCause::ServerRefused, "game version '1.0' is not served here"},
           RoomListUpdate{{RoomInfo{"Sala", 3, 8, true, true, false}, RoomInfo{"B", 0, 4, false, false, true}}},
           j,
           RequestFailed{RequestKind::Join, NetErrorCode::RoomFull, "room 'Sala' is full"},
           PlayerEntered{Player{5, "Cy", false, false}},
           RoomChanged{RoomProp::MaxPlayers, 6},
           RpcEvent{2, 2000001, "cambiarNombreRPC", wire::ArgsPayload({std::string("Ana")})},
           CreatedEvent{2, "Obstaculo", {2000001}, wire::CreationPayload({})},
           StreamEvent{1, 1000001, wire::StreamPayload(Pose())},
           Refused{"remote call 'X': view 5 does not exist"},
       })
    out.push_back(ToBytes(wire::Encode(m)));
  return Checked<ServerMessage>(std::move(out), [](std::span<const std::byte> b, std::string& e, wire::PayloadForm f) {
    return wire::DecodeServerMessage(b, e, f);
  });
}

}  // namespace

// These names are matched exactly by --target and PR_FUZZ_TARGET and also name the seed
// directories, so renaming one affects all three uses.
FuzzTarget ClientWireTarget() { return {"client-wire", RunClientWire, ClientSeeds}; }
FuzzTarget ServerWireTarget() { return {"server-wire", RunServerWire, ServerSeeds}; }

}  // namespace pr::fuzz
