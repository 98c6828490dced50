// partyrace server: the room server over UDP, until SIGINT or SIGTERM, or until SIGUSR1 has
// drained it.
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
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

}  // namespace

int RunServer(const ServerOptions& opt, std::ostream& out, std::ostream& err) {
  // From the start: a drain asked for while the server still starts is not its death (the
  // default of SIGUSR1), but a drain at its first pass.
  gDrain.store(false);
  std::signal(SIGUSR1, OnDrainSignal);
  struct DrainSignalBack {
    ~DrainSignalBack() { std::signal(SIGUSR1, SIG_DFL); }
  } drainSignalBack;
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

  const auto start = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  auto emit = [&](std::ostream& to, const char* event, const std::string& key, const std::string& text) {
    to << server::ServerLogLine(opt.logJson, seconds(), event, key, text) << "\n" << std::flush;
  };
  // Sign-in: only the public key is here; tickets are checked against it and the clock.
  if (!opt.authPublicKey.empty()) {
    auth::PublicKey key;
    std::string error;
    if (!auth::LoadPublicKey(opt.authPublicKey, key, error)) {
      emit(err, "error", "error", error);
      return 1;
    }
    s.core.checkTicket = [key](const std::string& ticket, std::string& why) -> std::optional<server::SignedIdentity> {
      auto who = auth::VerifyTicket(key, ticket, static_cast<std::int64_t>(std::time(nullptr)), why);
      if (!who) return std::nullopt;
      return server::SignedIdentity{who->player, who->name};
    };
    emit(err, "log", "line", "sign-in: only players with a ticket signed for " + opt.authPublicKey);
  }
  std::unique_ptr<server::RoomDirectory> directory;
  std::string directoryLine;  // said once the server listens, after the line tools wait for
  if (!opt.directory.empty()) {
    std::string error;
    auto redis = OpenDirectory(opt, [&](const std::string& line) { emit(err, "log", "line", line); }, error);
    if (!redis) {
      emit(err, "error", "error", error);
      return 1;
    }
    s.core.location = redis->settings().serverId;
    directoryLine = "room directory " + opt.directory + " (prefix '" + redis->settings().prefix +
                    "'): this server is '" + redis->settings().serverId + "' at " + redis->settings().publicAddress;
    directory = std::move(redis);
  }

  EnetRoomServer server(s, std::move(directory));
  server.SetLog([&](const std::string& line) { emit(err, "log", "line", line); });

  std::string error;
  if (!server.Start(error)) {
    emit(err, "error", "error", error);
    return 1;
  }
  gStop.store(false);
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  if (opt.logJson)
    emit(out, "listening", "address", server.address());
  else
    emit(out, "listening", "address", "listening on " + server.address());
  if (!directoryLine.empty()) emit(err, "log", "line", directoryLine);
  server.Run(gStop);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  const auto& c = server.counters();
  emit(err, "stopped", "line",
       "stopped after " + std::to_string(c.messagesIn) + " messages in, " + std::to_string(c.messagesOut) + " out in " +
           std::to_string(c.datagramsOut) + " datagrams, " +
           std::to_string(c.malformed) + " malformed, " + std::to_string(server.core().RefusedCount()) +
           " refused");
  return 0;
}

}  // namespace pr
