// The room core driven by arbitrary sequences of well-typed messages from several
// connections, with connections opening and closing and time passing: every check the core
// makes meets every order of events. After each step the core's caps must hold.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "LogCheck.h"
#include "platform/net/server/RoomCore.h"

namespace pr::fuzz {
namespace {

using namespace pr::server;

// Runs an input as a script of at most 400 steps on a core with very small caps: open, close, move
// the clock on, or send a message. Message builds each request straight from input bytes, with no
// wire decoder between, so the core also meets values chosen to lie outside its limits. CheckCaps
// follows every step and aborts through Broken, while Sink checks the log lines the core writes.
// The seeds spell out the same bytes by hand, so changing the order or width of any read changes
// what they mean.
[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "room core invariant broken: %s\n", what.c_str());
  std::abort();
}

// Only the variable's presence counts: PR_FUZZ_TRACE=0 turns tracing on too.
const bool gTrace = std::getenv("PR_FUZZ_TRACE") != nullptr;

class Sink : public CoreOutput {
 public:
  void Send(std::span<const ConnId> to, const ServerMessage& m) override {
    sent += to.size();
    if (gTrace) std::fprintf(stderr, "  -> %zu conns: server message %zu\n", to.size(), m.index());
  }
  void Close(ConnId c) override {
    if (gTrace) std::fprintf(stderr, "  close %llu\n", static_cast<unsigned long long>(c));
  }
  void Log(const std::string& line) override {
    CheckLogLine(line);
    if (gTrace) std::fprintf(stderr, "  log: %s\n", line.c_str());
  }
  std::size_t sent = 0;
};

CoreSettings SmallCore() {
  CoreSettings s;
  s.gameVersion = "2.2.4";
  s.maxRooms = 3;
  // RunCoreOps opens up to eight connections, twice what one room may hold, so a script can try to
  // overfill a room.
  s.maxPlayersPerRoom = 4;
  s.maxRoomNameLength = 16;
  s.maxNickNameLength = 16;
  s.maxMethodNameLength = 16;
  s.maxBufferedCallsPerRoom = 6;
  s.maxObjectsPerRoom = 6;
  s.maxViewsPerObject = 3;
  // Blob makes up to 80 bytes, so payloads fall on both sides of this limit.
  s.maxPayloadBytes = 64;
  s.gracePeriod = 1.0;
  s.messagesPerSecond = 50;
  // A script can send far more than 40 messages without moving the clock.
  s.burst = 40;
  s.seed = 7;
  return s;
}

Payload Blob(FuzzInput& in) {
  std::string s = in.String(80);
  // Taken before the call because function arguments have no fixed order of evaluation: s.size()
  // written beside std::move(s) could read a string already moved from.
  const std::size_t n = s.size();
  return Payload::Of(std::move(s), n);
}

int ViewId(FuzzInput& in) {
  // Mostly views of actors 1..4 and scene views, sometimes anything.
  const std::uint8_t kind = in.Byte();
  // For example, kind 10 followed by two bytes of 1 gives 2 * kViewsPerActor + 1. An input that
  // has run out reads as zeros and gives kViewsPerActor.
  if (kind < 96) return int(1 + in.Byte() % 4) * kViewsPerActor + in.Byte() % 4;
  if (kind < 160) return in.Byte() % 4;
  return in.Int<int>();
}

ClientMessage Message(FuzzInput& in) {
  // Few names make requests from different connections meet in the same room. One first byte in
  // eight gives a free name of up to 24 bytes, which can pass maxRoomNameLength.
  const auto room = [&] { return in.Name({"A", "B", "C", ""}, 24); };
  switch (in.Byte() % 15) {
    case 0: {
      Hello h{kProtocolVersion, "2.2.4", in.String(24)};
      const std::uint8_t b = in.Byte();
      // Bytes 0 to 240 leave the greeting valid, 241 to 248 change the protocol alone, and 249 to
      // 255 change the game version as well.
      if (b > 240) h.protocol = in.Int<int>();
      if (b > 248) h.gameVersion = in.String(24);
      return h;
    }
    case 1: return JoinLobbyRequest{};
    case 2: return LeaveLobbyRequest{};
    case 3: return JoinRandomRequest{};
    // Braces evaluate left to right, so the reads follow the order of the fields; the seeds rely
    // on this. The 16-bit number may be negative or far too large.
    case 4: return CreateRoomRequest{room(), int(in.Int<std::int16_t>()), in.Bool(), in.Bool()};
    case 5: return JoinRoomRequest{room()};
    case 6: return JoinOrCreateRequest{room(), int(in.Int<std::int16_t>()), in.Bool(), in.Bool()};
    case 7: return RejoinRequest{room(), int(in.Byte() % 6), in.Bool() ? 0 : in.Int<std::uint64_t>()};
    case 8: return LeaveRoomRequest{};
    case 9: return ChangeRoomRequest{RoomProp(in.Byte() % 3), int(in.Int<std::int16_t>())};
    case 10: return LoadLevelRequest{in.Name({"DemoRoom", "DemoRoom 2", ""}, 140)};
    case 11: {
      RpcRequest r;
      r.viewId = ViewId(in);
      r.target = CallTarget(in.Byte() % 5);
      r.method = in.Name({"ChangeCaracter", "cambiarNombreRPC", "QuitarInvencibilidadRPC", ""}, 20);
      r.args = Blob(in);
      return r;
    }
    case 12: {
      InstantiateRequest r;
      r.templateName = in.Name({"Obstaculo", "Player"}, 140);
      // Zero to four ids, so both an empty list and one over maxViewsPerObject occur, and ids may
      // repeat.
      const int n = in.Byte() % 5;
      for (int i = 0; i < n; ++i) r.viewIds.push_back(ViewId(in));
      r.data = Blob(in);
      return r;
    }
    case 13: {
      DestroyRequest r;
      const int n = in.Byte() % 5;
      for (int i = 0; i < n; ++i) r.viewIds.push_back(ViewId(in));
      return r;
    }
    default: return StreamRequest{ViewId(in), Blob(in)};
  }
}

void CheckCaps(const RoomCore& core, const CoreSettings& s) {
  if (core.RoomCount() > std::size_t(s.maxRooms)) Broken("more rooms than maxRooms");
  if (core.directory().size() != core.RoomCount()) Broken("directory and rooms disagree");
  // Only these names are looked into; a room with a free name counts towards the totals above but
  // its contents are not checked.
  for (const char* name : {"A", "B", "C"}) {
    if (!core.HasRoom(name)) continue;
    const RoomCore::RoomStats st = core.StatsOf(name);
    // A room must be gone by the end of the step that takes its last player.
    if (st.players == 0) Broken(std::string("room '") + name + "' is kept with no players");
    if (st.players > std::size_t(s.maxPlayersPerRoom))
      Broken("room '" + std::string(name) + "' holds " + std::to_string(st.players) + " players, over maxPlayersPerRoom");
    if (st.bufferedCalls > s.maxBufferedCallsPerRoom) Broken("buffer of calls over its cap");
    if (st.objects > s.maxObjectsPerRoom) Broken("objects over their cap");
    // Allows one full payload for each buffered call and each object: (6 + 6) * 64 = 768 bytes
    // here.
    if (st.payloadBytes > (s.maxBufferedCallsPerRoom + s.maxObjectsPerRoom) * s.maxPayloadBytes)
      Broken("payload bytes counted past what the caps allow");
  }
}

void RunCoreOps(std::span<const std::uint8_t> data) {
  FuzzInput in(data);
  Sink sink;
  const CoreSettings settings = SmallCore();
  RoomCore core(settings, sink);
  std::vector<ConnId> conns;
  double now = 0;
  for (int step = 0; step < 400 && !in.empty(); ++step) {
    const std::uint8_t op = in.Byte();
    // The empty test also guards the modulo operations below against a zero size.
    if (op < 24 || conns.empty()) {
      if (conns.size() < 8) conns.push_back(core.Opened());
    } else if (op < 36) {
      const std::size_t i = in.Byte() % conns.size();
      core.Closed(conns[i], in.Bool());
      conns.erase(conns.begin() + std::ptrdiff_t(i));
    } else if (op < 48) {
      // A step adds at most about 3.98; a byte of 64 adds 1.0, exactly gracePeriod.
      now += double(in.Byte()) / 64.0;
      core.Advance(now);
    } else {
      const ConnId c = conns[in.Byte() % conns.size()];
      const ClientMessage m = Message(in);
      if (gTrace) std::fprintf(stderr, "t=%.2f conn %llu sends client message %zu\n", now, static_cast<unsigned long long>(c), m.index());
      core.Receive(c, m);
    }
    CheckCaps(core, settings);
  }
}

// Valid openings: greet, make and fill a room, create objects, call, stream, leave.
std::vector<Bytes> CoreOpsSeeds() {
  auto msg = [](std::uint8_t conn, std::initializer_list<std::uint8_t> body) {
    Bytes b(2 + body.size());
    b[0] = 200;
    b[1] = conn;
    std::copy(body.begin(), body.end(), b.begin() + 2);
    return b;
  };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Bytes open{0};
  // Read by Message as kind 0, a nick length of 1 in two bytes, the letter, then a 0 that keeps
  // the protocol and version valid.
  const Bytes hello0 = msg(0, {0, 1, 0, 'a', 0}), hello1 = msg(1, {0, 1, 0, 'b', 0});
  const Bytes create = msg(0, {4, 0, 8, 0, 1, 1});
  const Bytes join = msg(1, {5, 0});
  const Bytes inst0 = msg(0, {12, 0, 1, 0, 0, 1, 0, 0});
  // Repeats the view bytes 0, 0, 1 of inst0, so the call names the view that inst0 creates; then
  // come target 1, the first method name and a two-byte payload.
  const Bytes call = msg(0, {11, 0, 0, 1, 1, 0, 2, 0, 'x', 'y'});
  const Bytes stream = msg(0, {14, 0, 0, 0, 4, 0, 1, 2, 3, 4});
  const Bytes level = msg(0, {10, 0});
  // Closes the connection at index 0, after which index 0 means the one that was second.
  const Bytes drop = Bytes{30, 0, 1};
  // Adds about 3.98, well past the grace period of 1.0.
  const Bytes later = Bytes{40, 255};
  return {
      cat({open, hello0}),
      cat({open, open, hello0, hello1, create, join}),
      cat({open, open, hello0, hello1, create, join, inst0, call, stream, call}),
      cat({open, open, hello0, hello1, create, join, level, inst0, call, drop, later, later}),
      cat({open, hello0, msg(0, {1}), open, hello1, msg(1, {6, 1, 4, 0, 1, 1}), msg(0, {3})}),
  };
}

}  // namespace

FuzzTarget CoreOpsTarget() { return {"core-ops", RunCoreOps, CoreOpsSeeds}; }

}  // namespace pr::fuzz
