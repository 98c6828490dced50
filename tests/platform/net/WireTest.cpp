/*
 * Checks the wire codec from both ends. The first test encodes client and server messages, decodes
 * them again and compares fields, following call arguments both as read values and as raw bytes
 * passed on. The second feeds the client decoder packets that are malformed on purpose and looks
 * for a given piece of text in the error. Those packets borrow the header of a properly encoded
 * message, so the decoder gets past it and reaches the broken body.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <msgpack.hpp>

#include "platform/net/wire/Wire.h"

namespace pr {
namespace {

using namespace server;

// A failed decode, or one that yields another message type, is recorded without stopping the test,
// and a default T comes back. The field checks of the caller then run on that default and may fail
// too, so the first failure reported is the one to read. `form` picks whether the payload comes
// back as values or as undecoded bytes.
template <typename T>
T RoundTripClient(const T& m, wire::PayloadForm form = wire::PayloadForm::Values) {
  std::string error;
  auto d = wire::DecodeClientMessage(wire::Encode(ClientMessage{m}), error, form);
  EXPECT_TRUE(d) << error;
  EXPECT_TRUE(d && std::holds_alternative<T>(*d));
  return d && std::holds_alternative<T>(*d) ? std::get<T>(*d) : T{};
}

template <typename T>
T RoundTripServer(const T& m) {
  std::string error;
  auto d = wire::DecodeServerMessage(wire::Encode(ServerMessage{m}), error);
  EXPECT_TRUE(d) << error;
  EXPECT_TRUE(d && std::holds_alternative<T>(*d));
  return d && std::holds_alternative<T>(*d) ? std::get<T>(*d) : T{};
}

TEST(Wire, MessagesKeepTheirFieldsAndValuesTheirKinds) {
  const Args args{true, 7, 3.0f, std::string("skin"), Vec3(1, -2, 0.5f)};
  const RpcRequest rpc = RoundTripClient(RpcRequest{1000001, CallTarget::AllBuffered, "ChangeCaracter",
                                                    wire::ArgsPayload(args)});
  EXPECT_EQ(rpc.viewId, 1000001);
  EXPECT_EQ(rpc.target, CallTarget::AllBuffered);
  EXPECT_EQ(rpc.method, "ChangeCaracter");
  ASSERT_NE(rpc.args.Get<Args>(), nullptr);
  EXPECT_EQ(*rpc.args.Get<Args>(), args) << "3.0 stays a float, 7 an int";

  // The server keeps the bytes and passes them on; the receiver reads the same values.
  const RpcRequest raw = RoundTripClient(RpcRequest{5, CallTarget::Others, "Hit", wire::ArgsPayload(args)},
                                         wire::PayloadForm::Raw);
  // Get gives a null pointer when the payload holds another type, so this check is fatal wherever
  // the result is dereferenced later.
  ASSERT_NE(raw.args.Get<wire::RawPayload>(), nullptr);
  // The raw payload goes straight back into Encode, which therefore has to accept RawPayload as
  // well as Args.
  const RpcEvent relayed = RoundTripServer(RpcEvent{3, 5, "Hit", raw.args});
  EXPECT_EQ(relayed.sender, 3);
  ASSERT_NE(relayed.args.Get<Args>(), nullptr);
  EXPECT_EQ(*relayed.args.Get<Args>(), args);

  // The middle part is empty on purpose: it has to come back as an empty part, or the third would
  // move into its place.
  const wire::StreamParts parts{{1, 2.5f, true}, {}, {Vec3(1, 2, 3), QuatIdentity(), std::string("x")}};
  const StreamEvent se = RoundTripServer(StreamEvent{2, 4, wire::StreamPayload(parts)});
  ASSERT_NE(se.state.Get<wire::StreamParts>(), nullptr);
  EXPECT_EQ(*se.state.Get<wire::StreamParts>(), parts);

  const CreatedEvent ce = RoundTripServer(
      CreatedEvent{2, "Rig", {2000001, 2000002}, wire::CreationPayload({Vec3(1, 2, 3), QuatIdentity(), {4}})});
  EXPECT_EQ(ce.owner, 2);
  EXPECT_EQ(ce.viewIds, (std::vector<int>{2000001, 2000002}));
  ASSERT_NE(ce.data.Get<wire::CreationData>(), nullptr);
  EXPECT_EQ(ce.data.Get<wire::CreationData>()->position, Vec3(1, 2, 3));

  RoomJoined j;
  j.name = "Sala";
  j.maxPlayers = 255;
  j.players = {Player{1, "Ana", false, false}, Player{3, "Bo", false, true}};
  j.master = 1;
  j.actor = 3;
  // This is 2^64 - 15, above what a signed 64-bit integer holds; read as signed it would come back
  // as -15.
  j.token = 0xFFFFFFFFFFFFFFF1ull;
  j.rejoined = true;
  const RoomJoined jj = RoundTripServer(j);
  EXPECT_EQ(jj.maxPlayers, 255);
  EXPECT_EQ(jj.token, j.token);
  // Fatal, because the next check indexes players[1].
  ASSERT_EQ(jj.players.size(), 2u);
  EXPECT_TRUE(jj.players[1].isInactive);
  EXPECT_TRUE(jj.rejoined);

  EXPECT_EQ(RoundTripClient(RejoinRequest{"Sala", 3, 42}).token, 42u);
  EXPECT_EQ(RoundTripServer(Goodbye{DisconnectCause::ServerRefused, "why"}).cause, DisconnectCause::ServerRefused);
  EXPECT_EQ(RoundTripServer(RoomListUpdate{{RoomInfo{"A", 2, 8, true, true, false}}}).rooms.at(0).maxPlayers, 8);

  // Rooms of other servers: the redirect, the reserved join, the directory's listing.
  const Redirect r = RoundTripServer(Redirect{RequestKind::JoinRandom, "Far", "127.0.0.2:7777", "ab12"});
  EXPECT_EQ(r.request, RequestKind::JoinRandom);
  EXPECT_EQ(r.address, "127.0.0.2:7777");
  EXPECT_EQ(r.reservation, "ab12");
  const JoinReservedRequest jr = RoundTripClient(JoinReservedRequest{"Far", "ab12"});
  EXPECT_EQ(jr.name, "Far");
  EXPECT_EQ(jr.reservation, "ab12");
  // The two rooms differ in isOpen and draining, so a flag read from the wrong room or position
  // shows up.
  RoomDirectoryListing l{{ListedRoom{RoomInfo{"A", 2, 8, false, true, true}, "b", "127.0.0.2:7777", true},
                          ListedRoom{RoomInfo{"B", 1, 8, true, true, true}, "c", "127.0.0.3:7777", false}},
                         true};
  const RoomDirectoryListing ll = RoundTripServer(l);
  ASSERT_EQ(ll.rooms.size(), 2u);
  EXPECT_FALSE(ll.rooms[0].info.isOpen);
  EXPECT_TRUE(ll.rooms[0].draining);
  EXPECT_FALSE(ll.rooms[1].draining);
  EXPECT_EQ(ll.rooms[0].server, "b");
  EXPECT_EQ(ll.rooms[0].address, "127.0.0.2:7777");
  EXPECT_TRUE(ll.more);
}

// A body of one array: the message's fields, hand-made to break one bound at a time.
std::vector<std::byte> Packet(std::uint8_t kind, const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& body,
                              int viewId = 1) {
  // A valid call supplies the header. Everything after kHeaderBytes is then cut off, byte 2 is
  // overwritten with `kind`, and the bytes that `body` packed are appended.
  std::vector<std::byte> good = wire::Encode(ClientMessage{RpcRequest{viewId, CallTarget::All, "m", {}}});
  msgpack::sbuffer b;
  msgpack::packer<msgpack::sbuffer> p(b);
  body(p);
  good.resize(wire::kHeaderBytes);
  good[2] = std::byte{kind};
  for (std::size_t i = 0; i < b.size(); ++i) good.push_back(static_cast<std::byte>(b.data()[i]));
  return good;
}

// Call arguments are a msgpack document of their own, carried as a binary field inside the body,
// so they are packed into a separate buffer first.
std::vector<std::byte> ArgsBin(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& inner) {
  msgpack::sbuffer b;
  msgpack::packer<msgpack::sbuffer> p(b);
  inner(p);
  std::vector<std::byte> out(b.size());
  std::memcpy(out.data(), b.data(), b.size());
  return out;
}

TEST(Wire, BytesThatBreakABoundAreAnErrorNeverAValue) {
  constexpr std::uint8_t kRpc = 11;
  // The body has three items: target, method and arguments; the view id is not among them. Target
  // 0 has to be valid, or the argument cases would stop at the target's error instead.
  auto rpcWith = [&](const std::vector<std::byte>& args, int target = 0) {
    return Packet(kRpc, [&](auto& p) {
      p.pack_array(3);
      p.pack(target);
      p.pack(std::string("m"));
      // The length written here must equal the bytes that follow, or the packet would break at the
      // wrong place.
      p.pack_bin(static_cast<std::uint32_t>(args.size()));
      p.pack_bin_body(reinterpret_cast<const char*>(args.data()), static_cast<std::uint32_t>(args.size()));
    });
  };
  std::vector<std::byte> wrongVersion = wire::Encode(ClientMessage{JoinLobbyRequest{}});
  // Byte 1 of the header is the protocol version. It is changed before the table below copies the
  // packet.
  wrongVersion[1] = std::byte{9};
  // Each row has one intended fault and a fragment its error must contain. For example, 1 << 40 is
  // 1099511627776, too large for a 32-bit int, so "out of range" is expected.
  const struct {
    const char* name;
    std::vector<std::byte> bytes;
    const char* error;
  } cases[] = {
      {"empty", {}, "too short"},
      {"wrong version", wrongVersion, "protocol version 9 is not spoken here"},
      {"fields of the wrong type", Packet(4, [](auto& p) { p.pack_array(4); p.pack(1); p.pack(1); p.pack(1); p.pack(1); }),
       "room name: a string is expected"},
      {"too few fields", Packet(4, [](auto& p) { p.pack_array(1); p.pack(std::string("x")); }), "create room: 1 items"},
      {"a map", Packet(1, [](auto& p) { p.pack_map(1); p.pack(1); p.pack(1); }), "map size overflow"},
      {"an int out of range", Packet(9, [](auto& p) { p.pack_array(2); p.pack(0); p.pack(std::int64_t{1} << 40); }),
       "value: out of range"},
      {"an unknown call target", rpcWith(ArgsBin([](auto& p) { p.pack_array(0); }), 9), "call target: out of range"},
      {"too many arguments", rpcWith(ArgsBin([](auto& p) { p.pack_array(65); for (int i = 0; i < 65; ++i) p.pack(i); })),
       "arguments: 65 items"},
      {"a NaN argument", rpcWith(ArgsBin([](auto& p) { p.pack_array(1); p.pack_double(std::nan("")); })),
       "not a finite float"},
      {"an argument of no kind", rpcWith(ArgsBin([](auto& p) { p.pack_array(1); p.pack_nil(); })),
       "not a value a call can carry"},
      {"deep nesting", rpcWith(ArgsBin([](auto& p) { for (int i = 0; i < 20; ++i) p.pack_array(1); p.pack(1); })),
       "depth"},
      {"a long string", Packet(5, [](auto& p) { p.pack_array(1); p.pack(std::string(5000, 'x')); }), "str size overflow"},
  };
  for (const auto& c : cases) {
    // Fresh for each row, so text left by an earlier row cannot satisfy the search.
    std::string error;
    const auto m = wire::DecodeClientMessage(c.bytes, error);
    EXPECT_FALSE(m) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace pr
