// partyrace server: the room server over UDP, until SIGINT or SIGTERM, or until SIGUSR1 has
// drained it.
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <ostream>

#include "app/Commands.h"
#include "platform/net/enet/EnetRoomServer.h"
#include "platform/net/redis/RedisDirectory.h"
#include "platform/net/auth/Ticket.h"
#include "platform/net/server/LogText.h"

namespace pr {

namespace {
std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int) { gStop.store(true); }
// A signal rather than a message on the game's port: a fleet manager has the pid at hand,
// and the port carries no operator's rights to check.
std::atomic<bool> gDrain{false};
extern "C" void OnDrainSignal(int) { gDrain.store(true); }

// The shared directory the options name; nullptr (with `error`) when it cannot be used.
std::unique_ptr<server::RedisDirectory> OpenDirectory(const ServerOptions& opt,
                                                      std::function<void(const std::string&)> log,
                                                      std::string& error) {
  server::RedisDirectorySettings d;
  d.url = opt.directory;
  d.prefix = opt.directoryPrefix;
  d.leaseSeconds = opt.lease;
  d.serverId = opt.serverId.empty() ? opt.bind + "-" + std::to_string(opt.port) : opt.serverId;
  d.publicAddress = opt.publicAddress;
  if (d.publicAddress.empty()) {
    if (opt.port == 0 || opt.bind == "0.0.0.0") {
      error = "--directory needs --public-address where clients cannot be sent to --bind and --port";
      return nullptr;
    }
    d.publicAddress = opt.bind + ":" + std::to_string(opt.port);
  }
  d.log = std::move(log);
  return server::RedisDirectory::Open(std::move(d), error);
}

// The room server's settings from the command's options.
EnetServerSettings SettingsFrom(const ServerOptions& opt) {
  EnetServerSettings s;
  s.bind = opt.bind;
  s.port = static_cast<std::uint16_t>(opt.port);
  s.core.maxRooms = opt.maxRooms;
  s.core.maxPlayersPerRoom = opt.maxPlayersPerRoom;
  s.core.maxBotsPerRoom = opt.maxBotsPerRoom;
  s.core.gracePeriod = opt.gracePeriod;
  s.core.gameVersion = opt.gameVersion;
  s.core.messagesPerSecond = opt.rateLimit;
  s.core.burst = 2 * opt.rateLimit;
  s.maxConnectionsPerAddress = static_cast<std::size_t>(opt.maxConnectionsPerAddress);
  s.batchMs = opt.batchMs;
  s.maxConnections = static_cast<std::size_t>(opt.maxConnections);
  s.core.memoryBudgetBytes = static_cast<std::size_t>(opt.maxMemoryMb) << 20;
  s.core.location = opt.bind + ":" + std::to_string(opt.port);
  s.core.drainWhen = &gDrain;
  s.core.drainSeconds = opt.drainSeconds;
  s.core.onDrained = [] { gStop.store(true); };
  return s;
}

using Emit = std::function<void(std::ostream&, const char* event, const std::string& key, const std::string& text)>;

// Sign-in: only the public key is here; tickets are checked against it and the clock.
bool SetUpSignIn(const ServerOptions& opt, EnetServerSettings& s, std::ostream& err, const Emit& emit) {
  if (opt.authPublicKey.empty()) return true;
  auth::PublicKey key;
  std::string error;
  if (!auth::LoadPublicKey(opt.authPublicKey, key, error)) {
    emit(err, "error", "error", error);
    return false;
  }
  s.core.checkTicket = [key](const std::string& ticket, std::string& why) -> std::optional<server::SignedIdentity> {
    auto who = auth::VerifyTicket(key, ticket, static_cast<std::int64_t>(std::time(nullptr)), why);
    if (!who) return std::nullopt;
    return server::SignedIdentity{who->player, who->name};
  };
  emit(err, "log", "line", "sign-in: only players with a ticket signed for " + opt.authPublicKey);
  return true;
}

// The shared directory, when the options name one; `line` is what to say once the server
// listens (after the line tools wait for). False when it cannot be used.
bool SetUpDirectory(const ServerOptions& opt, EnetServerSettings& s, std::unique_ptr<server::RoomDirectory>& directory,
                    std::string& line, std::ostream& err, const Emit& emit) {
  if (opt.directory.empty()) return true;
  std::string error;
  auto redis = OpenDirectory(opt, [&](const std::string& l) { emit(err, "log", "line", l); }, error);
  if (!redis) {
    emit(err, "error", "error", error);
    return false;
  }
  s.core.location = redis->settings().serverId;
  line = "room directory " + opt.directory + " (prefix '" + redis->settings().prefix + "'): this server is '" +
         redis->settings().serverId + "' at " + redis->settings().publicAddress;
  directory = std::move(redis);
  return true;
}

// Serves until SIGINT or SIGTERM, or a drain's end.
void Serve(EnetRoomServer& server) {
  gStop.store(false);
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  server.Run(gStop);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

std::string StoppedLine(EnetRoomServer& server) {
  const auto& c = server.counters();
  return "stopped after " + std::to_string(c.messagesIn) + " messages in, " + std::to_string(c.messagesOut) +
         " out in " + std::to_string(c.datagramsOut) + " datagrams, " + std::to_string(c.malformed) +
         " malformed, " + std::to_string(server.core().RefusedCount()) + " refused";
}

}  // namespace

int RunServer(const ServerOptions& opt, std::ostream& out, std::ostream& err) {
  // From the start: a drain asked for while the server still starts is not its death (the
  // default of SIGUSR1), but a drain at its first pass.
  gDrain.store(false);
  std::signal(SIGUSR1, OnDrainSignal);
  struct DrainSignalBack {
    ~DrainSignalBack() { std::signal(SIGUSR1, SIG_DFL); }
  } drainSignalBack;

  const auto start = std::chrono::steady_clock::now();
  const Emit emit = [&](std::ostream& to, const char* event, const std::string& key, const std::string& text) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    to << server::ServerLogLine(opt.logJson, seconds, event, key, text) << "\n" << std::flush;
  };
  EnetServerSettings s = SettingsFrom(opt);
  std::unique_ptr<server::RoomDirectory> directory;
  std::string directoryLine;
  if (!SetUpSignIn(opt, s, err, emit) || !SetUpDirectory(opt, s, directory, directoryLine, err, emit)) return 1;

  EnetRoomServer server(s, std::move(directory));
  server.SetLog([&](const std::string& line) { emit(err, "log", "line", line); });
  std::string error;
  if (!server.Start(error)) {
    emit(err, "error", "error", error);
    return 1;
  }
  emit(out, "listening", "address", opt.logJson ? server.address() : "listening on " + server.address());
  if (!directoryLine.empty()) emit(err, "log", "line", directoryLine);
  Serve(server);
  emit(err, "stopped", "line", StoppedLine(server));
  return 0;
}

}  // namespace pr
