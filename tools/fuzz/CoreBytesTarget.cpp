// The room core fed raw packets, as the ENet server feeds it: each packet goes through the
// wire decoder and, when it decodes, into the core. Everything the core sends back must
// encode within the size cap and decode on a client, or a peer would be cut off by a
// message it cannot read.
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "LogCheck.h"
#include "platform/net/server/RoomCore.h"
#include "platform/net/wire/Wire.h"

namespace pr::fuzz {
namespace {

using namespace pr::server;

// Treats a fuzz input as a script of at most 256 steps for one room core: a step's first byte
// picks opening a connection, closing one, moving the clock on or delivering a packet. A packet
// that decodes goes to Receive, and one that fails goes to Rejected with the decoder's error.
// Whatever the core answers comes back through WireSink, which encodes and decodes it again and
// aborts through Broken when either check fails. Seeds writes scripts in the same byte layout, so
// the op ranges, the order of reads and Packet must change together.
[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "room core over the wire: %s\n", what.c_str());
  std::abort();
}

class WireSink : public CoreOutput {
 public:
  void Send(std::span<const ConnId> to, const ServerMessage& m) override {
    if (to.empty()) return;
    const std::vector<std::byte> bytes = wire::Encode(m);
    if (bytes.size() > wire::kMaxMessageBytes)
      Broken("the server encodes a message of " + std::to_string(bytes.size()) + " bytes, over the cap");
    std::string error;
    if (!wire::DecodeServerMessage(bytes, error, wire::PayloadForm::Values))
      Broken("the server sends a message a client cannot decode: " + error);
  }
  // RunCoreBytes keeps the id in its list, so a connection the core asked to close can still send
  // packets until a close step removes it.
  void Close(ConnId) override {}
  // Through the server command's logger: peer text in a line must not break it.
  void Log(const std::string& line) override { CheckLogLine(line); }
};

CoreSettings Settings() {
  CoreSettings s;
  // The Hello messages in Seeds carry this same string; change them together.
  s.gameVersion = "2.2.4";
  s.maxRooms = 4;
  s.maxPlayersPerRoom = 6;
  s.maxBufferedCallsPerRoom = 16;
  s.maxObjectsPerRoom = 16;
  s.gracePeriod = 2.0;
  s.seed = 11;
  return s;
}

void RunCoreBytes(std::span<const std::uint8_t> data) {
  FuzzInput in(data);
  WireSink sink;
  RoomCore core(Settings(), sink);
  std::vector<ConnId> conns;
  double now = 0;
  for (int step = 0; step < 256 && !in.empty(); ++step) {
    const std::uint8_t op = in.Byte();
    // With no connection open, any op opens one, which keeps the modulo operations below from
    // dividing by zero. With six open, an opening step does nothing.
    if (op < 16 || conns.empty()) {
      if (conns.size() < 6) conns.push_back(core.Opened());
    } else if (op < 24) {
      const std::size_t i = in.Byte() % conns.size();
      core.Closed(conns[i], in.Bool());
      // Later connections move down one place, so the same index byte may now pick another one.
      conns.erase(conns.begin() + std::ptrdiff_t(i));
    } else if (op < 32) {
      // One step adds 0 to about 7.97; a byte of 64 adds 2.0, exactly gracePeriod.
      now += double(in.Byte()) / 32.0;
      core.Advance(now);
    } else {
      const ConnId c = conns[in.Byte() % conns.size()];
      // The bound lies 16 bytes above the cap, so String itself does not hold packets to the legal
      // size.
      const std::string packet = in.String(wire::kMaxMessageBytes + 16);
      std::string error;
      auto m = wire::DecodeClientMessage(std::as_bytes(std::span(packet.data(), packet.size())), error,
                                         wire::PayloadForm::Raw);
      if (m)
        core.Receive(c, *m);
      else
        core.Rejected(c, error);
    }
  }
}

Bytes Packet(std::uint8_t conn, const ClientMessage& m) {
  const std::vector<std::byte> b = wire::Encode(m);
  // Op 200 falls in the packet range, and the length goes low byte first: 300 bytes become 44, 1.
  Bytes out{200, conn, std::uint8_t(b.size() & 0xff), std::uint8_t(b.size() >> 8)};
  for (std::byte x : b) out.push_back(std::to_integer<std::uint8_t>(x));
  return out;
}

std::vector<Bytes> Seeds() {
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Bytes open{0};
  const Bytes hello0 = Packet(0, Hello{kProtocolVersion, "2.2.4", "a"});
  const Bytes hello1 = Packet(1, Hello{kProtocolVersion, "2.2.4", "b"});
  // Both connections open before the first packet: with one open, index 1 would wrap to 0 (1 % 1).
  const Bytes room = cat({open, open, hello0, hello1, Packet(0, CreateRoomRequest{"A", 4, true, true}),
                          Packet(1, JoinRoomRequest{"A"})});
  const Bytes object = Packet(1, InstantiateRequest{"Obstaculo", {2000001}, wire::CreationPayload({})});
  const Bytes call = Packet(1, RpcRequest{2000001, CallTarget::AllBuffered, "ChangeCaracter", wire::ArgsPayload({3})});
  const Bytes stream =
      Packet(1, StreamRequest{2000001, wire::StreamPayload({{Vec3{1, 2, 3}, Quat{0, 0, 0, 1}}})});
  return {
      room,
      cat({room, object, call, stream, Packet(0, StreamRequest{2000001, wire::StreamPayload({{1}})})}),
      cat({room, Packet(0, LoadLevelRequest{"DemoRoom"}), object, call, Packet(1, DestroyRequest{{2000001}})}),
      cat({room, object, call, Bytes{20, 1, 1}, Bytes{28, 255}, open,
           Packet(2, Hello{kProtocolVersion, "2.2.4", "b"}), Packet(2, RejoinRequest{"A", 2, 1})}),
      cat({open, hello0, Packet(0, JoinLobbyRequest{}), open, hello1,
           Packet(1, JoinOrCreateRequest{"B", 2, true, true}), Packet(1, ChangeRoomRequest{RoomProp::IsVisible, 0}),
           Packet(0, JoinRandomRequest{})}),
  };
}

}  // namespace

FuzzTarget CoreBytesTarget() { return {"core-bytes", RunCoreBytes, Seeds}; }

}  // namespace pr::fuzz
