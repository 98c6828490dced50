// partyrace: play an offline match headless, run automation scripts, check content, play online.
#include <CLI/CLI.hpp>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "app/AppOptions.h"
#include "app/process/ChildProcess.h"
#include "app/Commands.h"
#include "platform/net/enet/EnetNetwork.h"

namespace {

// A headless match grows the heap to about 2 MB a page at a time, each first touch a page
// fault; made present in one call the same pages cost about half as much. The heap is
// then kept (no trim hands the pages back) and large blocks come from it too.
void PrefaultHeap(std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  if (void* block = std::malloc(bytes)) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);  // a hint: may fail
    std::free(block);
  }
#else
  (void)bytes;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "play") PrefaultHeap(std::size_t{2} << 20);
  pr::AppOptions opt;
  CLI::App app{"partyrace: a party obstacle-course race, headless"};
  app.require_subcommand(1);
  auto common = [&](CLI::App* sub) {
    sub->add_option("--content", opt.contentDir, "content directory (scenes/, templates/, items/)");
    sub->add_option("--seed", opt.seed, "random seed; the same seed plays the same match")
        ->check([](const std::string& text) { return pr::SeedProblem(text); }, "0 to 2^64-1");
    sub->add_option("--profile", opt.profilePath, "the SQLite profile file (default: in the user's data directory)");
  };
  // Only the command given gets its options, each of which costs a few thousand
  // instructions to make at every start; with none or an unknown one, all are made, for
  // the help and the error.
  const std::string_view command = argc > 1 ? argv[1] : "";
  const bool all = !(command == "play" || command == "script" || command == "check" || command == "online" ||
                     command == "room" || command == "soak" || command == "replay" || command == "server");
  auto wants = [&](std::string_view name) { return all || command == name; };
  CLI::App* play = app.add_subcommand("play", "play a whole offline match from the home scene to the podium");
  if (wants("play")) {
    common(play);
    play->add_option("--name", opt.name, "the player's display name");
    play->add_flag("--realtime", opt.realtime, "pace frames to the wall clock");
    play->add_flag("--json", opt.json, "one JSON object per line instead of the report");
    play->add_option("--record", opt.recordPath, "write the match's seed, content hash and input to FILE for `replay`");
    play->add_option("--trace", opt.tracePath, "draw the courses from above with every path and fall to FILE.svg");
    play->add_flag("--window", opt.window, "play in a window (WASD or a controller, the mouse on the UI)");
    play->add_flag("--autopilot", opt.autopilot, "in the window, the autopilot plays")->needs("--window");
    auto* shot = play->add_option("--screenshot", opt.screenshotPath, "save the game's picture at --at SECONDS to FILE.png, then end");
    play->add_option("--at", opt.screenshotAt, "when to take the screenshot, in seconds of play")
        ->needs(shot)
        ->check(CLI::NonNegativeNumber);
  }
  std::string scriptFile;
  CLI::App* script = app.add_subcommand("script", "run an automation script (a JSON list of steps)");
  if (wants("script")) {
    common(script);
    script->add_option("file", scriptFile, "the script file")->required();
  }
  CLI::App* check = app.add_subcommand("check", "validate every content file");
  if (wants("check")) {
    check->add_option("--content", opt.contentDir, "content directory");
  }
  pr::OnlineOptions online;
  {
    // PR_SERVER / PR_SERVER_PORT name the room server when --server does not.
    pr::ServerSettings env;
    env.address = pr::kDefaultServerAddress;
    env.port = pr::kDefaultServerPort;
    std::string envError;
    if (!pr::ServerSettingsFromEnvironment(env, envError))
      std::cerr << "partyrace: " << envError << " (ignored)\n";
    else if (std::getenv("PR_SERVER") || std::getenv("PR_SERVER_PORT"))
      online.server = env.address + ":" + std::to_string(env.port);
  }
  CLI::App* onlineCmd = app.add_subcommand(
      "online",
      "one headless player in a room of a room server: the home scene's online menu, the plane, the race, "
      "the result (exit 3: no server, 4: version mismatch, 5: room full, closed or missing, 6: server gone, "
      "1: play got stuck)");
  if (wants("online")) {
    common(onlineCmd);
    onlineCmd->add_option("--server", online.server,
                          "the room server, HOST[:PORT] (default: $PR_SERVER, else 127.0.0.1:7777)");
    onlineCmd->add_option("--name", opt.name, "the player's display name");
    auto* create = onlineCmd->add_option("--create", online.create, "create a room of this name");
    onlineCmd->add_option("--join", online.join, "join the room of this name from the room list")->excludes(create);
    onlineCmd->add_flag("--json", opt.json, "one JSON object per line instead of the report");
    bool realtime = true;
    onlineCmd->add_flag("--realtime", realtime, "pace frames to the wall clock (the default online)");
    onlineCmd->add_option("--speed", online.speed,
                          "pace frames to this many times the wall clock; every peer of a room needs the same")
        ->capture_default_str();
    onlineCmd->add_flag("--drop", online.dropOnly, "never jump: wait aboard for the automatic drop");
  }
  CLI::App* room = app.add_subcommand(
      "room", "a room server on a free port of 127.0.0.1 and N headless clients racing one online course");
  if (wants("room")) {
    room->add_option("--content", opt.contentDir, "content directory");
    room->add_option("--seed", opt.seed, "random seed of the first client (the others take the next ones)")
        ->check([](const std::string& text) { return pr::SeedProblem(text); }, "0 to 2^64-1");
    room->add_option("--clients", online.clients, "how many clients (1 to 8)")->capture_default_str()->check(
        CLI::Range(1, 8));
    room->add_option("--speed", online.speed, "pace every client to this many times the wall clock")
        ->capture_default_str();
    room->add_flag("--drop", online.dropOnly, "no client jumps: all wait for the automatic drop");
  }
  pr::SoakOptions soak;
  CLI::App* soakCmd = app.add_subcommand(
      "soak", "rooms of headless clients racing again and again through a relay on 127.0.0.1 that drops and delays "
              "datagrams; reports races finished, agreement, lost and out-of-order messages, server memory");
  if (wants("soak")) {
    soakCmd->add_option("--content", opt.contentDir, "content directory");
    soakCmd->add_option("--seed", opt.seed, "random seed");
    soakCmd->add_option("--rooms", soak.rooms, "rooms at once")->capture_default_str()->check(CLI::Range(1, 64));
    soakCmd->add_option("--clients", soak.clients, "clients per room")->capture_default_str()->check(CLI::Range(1, 8));
    soakCmd->add_option("--minutes", soak.minutes, "how long to go on starting races")->capture_default_str()->check(
        CLI::Range(0.0, 240.0));
    soakCmd->add_option("--loss", soak.loss, "share of datagrams dropped each way")->capture_default_str()->check(
        CLI::Range(0.0, 0.9));
    soakCmd->add_option("--delay", soak.delayMs, "mean one-way delay, ms")->capture_default_str()->check(
        CLI::Range(0.0, 2000.0));
    soakCmd->add_option("--jitter", soak.jitterMs, "the delay varies by this much either way, ms")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 2000.0));
    soakCmd->add_option("--server-core", soak.serverCore, "pin the room server to this CPU core");
    soakCmd->add_option("--speed", soak.speed, "pace every client to this many times the wall clock")
        ->capture_default_str()
        ->check(CLI::Range(0.1, 16.0));
  }

  std::string replayFile;
  CLI::App* replay = app.add_subcommand("replay", "play a match recorded with `play --record` back exactly");
  if (wants("replay")) {
    replay->add_option("file", replayFile, "the record file")->required();
    replay->add_option("--content", opt.contentDir, "content directory (must be what the match was recorded with)");
    replay->add_flag("--json", opt.json, "one JSON object per line instead of the report");
    replay->add_flag("--realtime", opt.realtime, "pace frames to the wall clock");
    replay->add_flag("--window", opt.window, "watch the replay in a window");
  }

  pr::ServerOptions serverOpt;
  CLI::App* serverCmd = app.add_subcommand(
      "server", "a room server over UDP; prints the address it listens on and runs until SIGINT or SIGTERM");
  if (wants("server")) {
    serverCmd->add_option("--bind", serverOpt.bind, "the IPv4 address to listen on")->capture_default_str();
    serverCmd->add_option("--port", serverOpt.port, "the UDP port (0: a free one)")
        ->capture_default_str()->check(CLI::Range(0, 65535));
    serverCmd->add_option("--max-rooms", serverOpt.maxRooms, "rooms the server holds at once")
        ->capture_default_str()->check(CLI::Range(1, 1000000));
    serverCmd->add_option("--max-players-per-room", serverOpt.maxPlayersPerRoom,
                          "seats of a room at most (a room asking for more gets this many)")
        ->capture_default_str()->check(CLI::Range(1, 255));
    serverCmd->add_option("--grace-period", serverOpt.gracePeriod,
                          "seconds a dropped player's seat is held for a rejoin")
        ->capture_default_str()->check(CLI::Range(0.0, 3600.0));
    serverCmd->add_option("--game-version", serverOpt.gameVersion,
                          "the game version served; clients of another are refused (empty: any)")
        ->capture_default_str();
    serverCmd->add_option("--rate-limit", serverOpt.rateLimit,
                          "messages per second a connection may send (bursts of twice that); a flood past it "
                          "is dropped, then disconnected")
        ->capture_default_str()->check(CLI::Range(1.0, 1e6));
    serverCmd->add_flag("--log-json", serverOpt.logJson, "one JSON object per log line");
  }

  // CLI11 alone answers a mistyped command with "A subcommand is required".
  if (argc > 1 && argv[1][0] != '-') {
    std::string names;
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
      known = known || sub->get_name() == argv[1];
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    if (!known) {
      std::cerr << "partyrace: unknown command '" << argv[1] << "' (commands: " << names << ")\n";
      return 2;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  const bool windowed = (*play && (opt.window || !opt.screenshotPath.empty())) || (*replay && opt.window);
  if (windowed && !pr::WindowAvailable()) pr::ExecWindowProgram(argv);  // else: built without one
  if (*serverCmd) return pr::RunServer(serverOpt, std::cout, std::cerr);  // needs no content
  const bool given = !opt.contentDir.empty();
  opt.contentDir = pr::ResolveContentDir(opt.contentDir, argv[0]);
  std::error_code ec;
  if (opt.contentDir.empty() || !std::filesystem::is_directory(opt.contentDir, ec)) {
    if (given && std::filesystem::exists(opt.contentDir, ec))
      std::cerr << "partyrace: --content '" << opt.contentDir << "' is not a directory\n";
    else if (given)
      std::cerr << "partyrace: content directory '" << opt.contentDir << "' does not exist\n";
    else
      std::cerr << "partyrace: no content directory found (give --content DIR)\n";
    return 2;
  }
  if (*check) return pr::RunCheck(opt, std::cout, std::cerr);
  if (*script) return pr::RunScriptFile(opt, scriptFile, std::cout, std::cerr);
  if (*onlineCmd) return pr::RunOnline(opt, online, std::cout, std::cerr);
  if (*room) return pr::RunRoom(opt, online, pr::SelfExecutable(), std::cout, std::cerr);
  if (*replay) return pr::RunReplay(opt, replayFile, std::cout, std::cerr);
  if (*soakCmd) return pr::RunSoak(opt, soak, pr::SelfExecutable(), std::cout, std::cerr);
  return pr::RunPlay(opt, std::cout, std::cerr);
}
