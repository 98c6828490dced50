// partyrace: play an offline match headless, run automation scripts, check content, play online.
//
// The commands are one table (kCommands below). Each row names a command, says what it does,
// and points at the function that adds its options, which sits just above the table, and at
// the function that runs it. Only the command given gets its options made at start (each
// option costs a few thousand instructions). A new command is a row and an options function;
// a new option is a line in its command's function, through the Add* helpers, so that every
// refusal names the option and what it takes. CLI11 stays in this file alone: every file that
// includes it pays its validators' construction at start.
//
// Exit codes, for every command: 0 done, 1 the work failed, 2 a bad command line or unusable
// input (before anything is written); online adds 3 to 6 (see OnlineFailure).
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
#include "app/Commands.h"
#include "app/process/ChildProcess.h"
#include "app/record/Replay.h"
#include "lobby/MenuManager.h"
#include "platform/net/enet/EnetNetwork.h"

namespace pr {
namespace {

// A headless match grows the heap to about 2 MB a page at a time, each first touch a page
// fault; made present in one call the same pages cost about half as much. The heap is
// then kept (no trim hands the pages back) and large blocks come from it too.
void PrefaultHeap(std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // Both settings must come before the malloc below. With glibc's default limits a block of 2 MB
  // would get its own mapping, and freeing it would unmap the very pages just made present.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  if (void* block = std::malloc(bytes)) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start, and the block shares its first and last page with other
    // heap data. So the start is rounded up and the end down to whole pages: with 4096-byte pages,
    // a block at 0x1010 is filled from 0x2000 on.
    const auto from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);  // a hint: may fail
    // The block goes back to the heap with its pages still present, so later allocations can use
    // them without a fault.
    std::free(block);
  }
#else
  (void)bytes;
#endif
}

// Everything a command line can choose; each command fills and reads its own part.
struct Invocation {
  AppOptions app;
  OnlineOptions online;
  SoakOptions soak;
  ServerOptions server;
  RoomsOptions rooms;
  TicketOptions ticket;
  std::string file;     // script, replay: the file; help: the command
  bool realtime = true;  // online: always paced, the flag is kept for scripts that give it
  char** argv = nullptr;
};

// --- option helpers: every value is checked when the line is read ----------------------------

CLI::Option* AddNumber(CLI::App& cmd, const std::string& name, double& value, const std::string& help,
                       NumberBounds bounds) {
  return cmd.add_option(name, value, help + "; " + bounds.Describe())
      ->capture_default_str()
      ->type_name(bounds.whole ? "N" : "X")
      ->check([bounds](const std::string& text) { return NumberProblem(text, bounds); }, "");
}
CLI::Option* AddNumber(CLI::App& cmd, const std::string& name, int& value, const std::string& help, int min,
                       int max) {
  const NumberBounds bounds{static_cast<double>(min), static_cast<double>(max), true, false};
  return cmd.add_option(name, value, help + "; " + bounds.Describe())
      ->capture_default_str()
      ->type_name("N")
      ->check([bounds](const std::string& text) { return NumberProblem(text, bounds); }, "");
}
// A pace against the wall clock: above 0 (0 would never advance), finite.
CLI::Option* AddSpeed(CLI::App& cmd, double& value, const std::string& help, double min, double max) {
  return AddNumber(cmd, "--speed", value, help, NumberBounds{min, max, false, min == 0});
}
CLI::Option* AddSeed(CLI::App& cmd, std::uint64_t& seed, const std::string& help) {
  return cmd.add_option("--seed", seed, help + "; 0 to 18446744073709551615")->type_name("N")->check(
      [](const std::string& text) { return SeedProblem(text); }, "");
}
// A file the command writes: refused before anything is played when it could not be made.
CLI::Option* AddOutputFile(CLI::App& cmd, const std::string& name, std::string& path, const std::string& help) {
  return cmd.add_option(name, path, help)->type_name("FILE")->check(
      [](const std::string& text) { return OutputPathProblem(text); }, "");
}
// The name typed into the home scene's name entry: an empty one would show as nobody's.
CLI::Option* AddName(CLI::App& cmd, std::string& name) {
  return cmd.add_option("--name", name, "the player's display name")->capture_default_str()->type_name("TEXT")->check(
      [](const std::string& text) {
        return text.find_first_not_of(" \t") == std::string::npos ? "takes a display name, not '" + text + "'"
                                                                    : std::string();
      },
      "");
}
// A room server's address, refused when the line is read if it is no HOST[:PORT].
CLI::Option* AddServer(CLI::App& cmd, std::string& server, const std::string& help) {
  return cmd.add_option("--server", server, help)->type_name("HOST[:PORT]")->check(
      [](const std::string& text) {
        ServerSettings s;
        std::string error;
        return ParseServerSettings(text, s, error) ? std::string() : "takes HOST[:PORT]: " + error;
      },
      "");
}
void AddContent(CLI::App& cmd, Invocation& in, const std::string& help = "content directory (scenes/, templates/, items/)") {
  cmd.add_option("--content", in.app.contentDir, help)->type_name("DIR");
}
void AddProfile(CLI::App& cmd, Invocation& in) {
  cmd.add_option("--profile", in.app.profilePath, "the SQLite profile file (default: in the user's data directory)")
      ->type_name("PATH");
}
// A file whose kind its name says: FILE.png, or one of `endings`.
CLI::Option* AddPictureFile(CLI::App& cmd, const std::string& name, std::string& path, const std::string& help,
                            std::vector<std::string> endings) {
  return cmd.add_option(name, path, help)->type_name("FILE")->check(
      [endings](const std::string& text) {
        for (const std::string& e : endings)
          if (text.size() > e.size() && text.compare(text.size() - e.size(), e.size(), e) == 0) return std::string();
        std::string kinds;
        for (const std::string& e : endings) kinds += (kinds.empty() ? "" : " or ") + e;
        return "the file name must end in " + kinds + ": '" + text + "'";
      },
      "");
}
// --window, --autopilot, --screenshot FILE.png --at S.
void AddWindowOptions(CLI::App& cmd, Invocation& in) {
  AppOptions& o = in.app;
  cmd.add_flag("--window", o.window, "play in a window (WASD, a controller or touch; the mouse on the screen's controls)");
  cmd.add_flag("--autopilot", o.autopilot, "in the window, the autopilot plays")->needs("--window");
  auto* shot = AddPictureFile(cmd, "--screenshot", o.screenshotPath,
                              "save the game's picture at --at SECONDS to FILE.png (then end, unless in a window)",
                              {".png"});
  auto* at = AddNumber(cmd, "--at", o.screenshotAt, "when to take the screenshot, in seconds of play",
                       NumberBounds{0, 3600})
                 ->needs(shot);
  shot->needs(at);
}
void AddJson(CLI::App& cmd, Invocation& in) {
  cmd.add_flag("--json", in.app.json, "one JSON object per line instead of the report");
}

// --- each command's options --------------------------------------------------------------------

void AddPlayOptions(CLI::App& cmd, Invocation& in) {
  AppOptions& o = in.app;
  AddContent(cmd, in);
  AddSeed(cmd, o.seed, "random seed; the same seed plays the same match");
  AddProfile(cmd, in);
  AddName(cmd, o.name);
  cmd.add_flag("--realtime", o.realtime, "pace frames to the wall clock");
  AddJson(cmd, in);
  AddOutputFile(cmd, "--record", o.recordPath, "write the match's seed, content hash and input to FILE for `replay`");
  AddPictureFile(cmd, "--trace", o.tracePath,
                 "draw the courses from above with every path and fall to FILE.svg or FILE.png", {".svg", ".png"});
  AddWindowOptions(cmd, in);
  cmd.add_option("--server", o.server,
                 "in the window, the room server the online menu uses, HOST[:PORT] (default: $PR_SERVER, else "
                 "127.0.0.1:7777)")
      ->type_name("HOST[:PORT]");
  cmd.add_option("--scene", o.scene,
                 "with --window or --screenshot: stay on this scene (InicioPedestal2, Shop, ...) instead of a match")
      ->type_name("NAME");
  cmd.add_option("--press", o.presses,
                 "with --scene: press the control at this object path (Canvas/Carousel/Right) once the scene is "
                 "loaded; given again, the presses follow in order")
      ->type_name("PATH")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->expected(1);
}

void AddScriptOptions(CLI::App& cmd, Invocation& in) {
  AddContent(cmd, in);
  AddSeed(cmd, in.app.seed, "random seed");
  AddProfile(cmd, in);
  cmd.add_option("file", in.file, "the script file")->required()->type_name("FILE");
}

void AddCheckOptions(CLI::App& cmd, Invocation& in) {
  AddContent(cmd, in);
  cmd.add_flag("--json", in.app.json, "one JSON object: the content folder, its faults and how many");
}

void AddOnlineOptions(CLI::App& cmd, Invocation& in) {
  AddContent(cmd, in);
  AddSeed(cmd, in.app.seed, "random seed");
  AddProfile(cmd, in);
  AddServer(cmd, in.online.server, "the room server, HOST[:PORT] (default: $PR_SERVER, else 127.0.0.1:7777)");
  AddName(cmd, in.app.name);
  auto* create = cmd.add_option("--create", in.online.create, "create a room of this name")->type_name("NAME");
  cmd.add_option("--join", in.online.join, "join the room of this name from the room list")
      ->type_name("NAME")
      ->excludes(create);
  AddJson(cmd, in);
  cmd.add_flag("--realtime", in.realtime, "pace frames to the wall clock (the default online)");
  AddSpeed(cmd, in.online.speed, "pace frames to this many times the wall clock; every peer of a room needs the same",
           0, 100);
  cmd.add_flag("--drop", in.online.dropOnly, "never jump: wait aboard for the automatic drop");
  cmd.add_option("--ticket", in.online.ticketFile,
                 "a file holding the sign-in ticket (from `partyrace ticket`) for a server that asks for one")
      ->type_name("FILE")
      ->check(CLI::ExistingFile);
  AddNumber(cmd, "--bots", in.online.bots,
            "bots a room this client makes adds to its race (default: enough for 8 characters in all)", 0, 255);
  AddWindowOptions(cmd, in);
}

void AddRoomOptions(CLI::App& cmd, Invocation& in) {
  AddContent(cmd, in);
  AddSeed(cmd, in.app.seed, "random seed of the first client (the others take the next ones)");
  AddNumber(cmd, "--clients", in.online.clients, "how many clients", 1, 8);
  AddSpeed(cmd, in.online.speed, "pace every client to this many times the wall clock", 0, 100);
  cmd.add_flag("--drop", in.online.dropOnly, "no client jumps: all wait for the automatic drop");
  cmd.add_flag("--json", in.app.json, "each peer's outcome as one JSON object per line, then the agreement");
  AddNumber(cmd, "--bots", in.online.bots, "bots the room adds to the race (default: enough for 8 characters in all)",
            0, 255);
  cmd.add_flag("--window", in.app.window, "the first client is a window: you race the others");
  cmd.add_flag("--autopilot", in.app.autopilot, "the window's autopilot races")->needs("--window");
}

void AddSoakOptions(CLI::App& cmd, Invocation& in) {
  SoakOptions& s = in.soak;
  AddContent(cmd, in);
  AddSeed(cmd, in.app.seed, "random seed");
  AddNumber(cmd, "--rooms", s.rooms, "rooms at once", 1, 64);
  AddNumber(cmd, "--clients", s.clients, "clients per room", 1, 8);
  AddNumber(cmd, "--minutes", s.minutes, "how long to go on starting races", NumberBounds{0, 240});
  AddNumber(cmd, "--loss", s.loss, "share of datagrams dropped each way", NumberBounds{0, 0.9});
  AddNumber(cmd, "--delay", s.delayMs, "mean one-way delay, ms", NumberBounds{0, 2000});
  AddNumber(cmd, "--jitter", s.jitterMs, "the delay varies by this much either way, ms", NumberBounds{0, 2000});
  AddNumber(cmd, "--server-core", s.serverCore, "pin the room server to this CPU core", 0, CPU_SETSIZE - 1);
  AddSpeed(cmd, s.speed, "pace every client to this many times the wall clock", 0.1, 16);
  cmd.add_flag("--json", in.app.json, "the summary as one JSON object (the rounds are not printed)");
}

void AddReplayOptions(CLI::App& cmd, Invocation& in) {
  cmd.add_option("file", in.file, "the record file")->required()->type_name("FILE");
  AddContent(cmd, in, "content directory (must be what the match was recorded with)");
  AddJson(cmd, in);
  cmd.add_flag("--realtime", in.app.realtime, "pace frames to the wall clock");
  cmd.add_flag("--window", in.app.window, "watch the replay in a window");
}

void AddServerOptions(CLI::App& cmd, Invocation& in) {
  ServerOptions& s = in.server;
  cmd.add_option("--bind", s.bind, "the IPv4 address to listen on")->capture_default_str()->type_name("ADDR");
  AddNumber(cmd, "--port", s.port, "the UDP port (0: a free one)", 0, 65535);
  AddNumber(cmd, "--max-rooms", s.maxRooms, "rooms the server holds at once", 1, 1000000);
  AddNumber(cmd, "--max-players-per-room", s.maxPlayersPerRoom,
            "seats of a room at most (a room asking for more gets this many)", 1, 255);
  AddNumber(cmd, "--max-bots-per-room", s.maxBotsPerRoom, "bots a room may ask for at most (it gets this many)", 0,
            255);
  AddNumber(cmd, "--grace-period", s.gracePeriod, "seconds a dropped player's seat is held for a rejoin",
            NumberBounds{0, 3600});
  cmd.add_option("--game-version", s.gameVersion, "the game version served; clients of another are refused (empty: any)")
      ->capture_default_str()
      ->type_name("TEXT");
  AddNumber(cmd, "--rate-limit", s.rateLimit,
            "messages per second a connection may send (bursts of twice that); a flood past it is dropped, then "
            "disconnected",
            NumberBounds{1, 1e6});
  AddNumber(cmd, "--max-connections-per-address", s.maxConnectionsPerAddress,
            "connections one IP address may hold, half-open ones included (0: no cap)", 0, 4000);
  AddNumber(cmd, "--max-memory-mb", s.maxMemoryMb,
            "the server's memory budget in MiB: new rooms and cached payloads are refused before it is reached", 16,
            1 << 20);
  AddNumber(cmd, "--max-connections", s.maxConnections,
            "connections the server holds; past 4095 (one ENet host) several hosts share the port and the "
            "per-address cap holds per host",
            1, 65520);
  AddNumber(cmd, "--batch-ms", s.batchMs,
            "a pass over what arrived every this many ms, so more of what goes to one peer leaves in one datagram "
            "(adds up to this much latency; 0: at once)",
            NumberBounds{0, 100});
  cmd.add_flag("--log-json", s.logJson, "one JSON object per log line");
  cmd.add_option("--auth-public-key", s.authPublicKey,
                 "admit only players whose ticket is signed by this public key's secret one (see `partyrace ticket`)")
      ->type_name("FILE");
  cmd.add_option("--directory", s.directory,
                 "the room directory shared with other server processes, redis://HOST:PORT[/DB] (default: none, "
                 "this process alone)")
      ->type_name("URL");
  cmd.add_option("--public-address", s.publicAddress,
                 "where clients reach this process, sent to them when a room lives here (default: BIND:PORT)")
      ->type_name("HOST:PORT");
  cmd.add_option("--server-id", s.serverId, "this process's name in the room directory (default: BIND-PORT)")
      ->type_name("NAME");
  cmd.add_option("--directory-prefix", s.directoryPrefix, "the deployment's prefix of every directory key")
      ->capture_default_str()
      ->type_name("P");
  AddNumber(cmd, "--lease", s.lease, "seconds within which a dead process's rooms leave the directory",
            NumberBounds{1, 600});
  AddNumber(cmd, "--drain-seconds", s.drainSeconds,
            "after SIGUSR1 (drain): the most seconds its rooms play on before it stops (0: until the last ends)",
            NumberBounds{0, 86400});
}

void AddRoomsOptions(CLI::App& cmd, Invocation& in) {
  RoomsOptions& r = in.rooms;
  AddServer(cmd, r.server, "the room server, HOST:PORT")->capture_default_str();
  cmd.add_option("--game-version", r.gameVersion, "the game version to greet the server with")
      ->capture_default_str()
      ->type_name("TEXT");
  cmd.add_flag("--json", r.json, "one JSON object per room");
  AddNumber(cmd, "--timeout", r.timeout, "seconds to wait for the server", NumberBounds{0.1, 600});
  cmd.add_option("--ticket", r.ticketFile,
                 "a file holding the sign-in ticket (from `partyrace ticket`) for a server that asks for one")
      ->type_name("FILE")
      ->check(CLI::ExistingFile);
}

void AddTicketOptions(CLI::App& cmd, Invocation& in) {
  TicketOptions& t = in.ticket;
  auto* keys = cmd.add_option("--new-keys", t.newKeys, "write a new pair, DIR/ticket.key (0600) and DIR/ticket.pub")
                   ->type_name("DIR");
  auto* secret = cmd.add_option("--secret-key", t.secretKey, "the secret key file to sign with (mode 0600)")
                     ->type_name("FILE")
                     ->excludes(keys);
  cmd.add_option("--player", t.player, "the player's id")->type_name("ID")->needs(secret);
  cmd.add_option("--name", t.name, "the player's display name in rooms")->type_name("TEXT")->needs(secret);
  AddNumber(cmd, "--hours", t.hours, "how long the ticket is good for", NumberBounds{0.01, 24 * 366})->needs(secret);
}

void AddHelpOptions(CLI::App& cmd, Invocation& in) {
  cmd.add_option("command", in.file, "the command whose options to print")->type_name("COMMAND");
}

// --- the commands ------------------------------------------------------------------------------

struct Command {
  const char* name;
  const char* summary;
  void (*options)(CLI::App& cmd, Invocation& in);
  int (*run)(Invocation& in, std::ostream& out, std::ostream& err);
  bool needsContent;
};

int RunHelp(Invocation& in, std::ostream& out, std::ostream& err);

int RunPlayCommand(Invocation& in, std::ostream& out, std::ostream& err) {
  if ((in.app.window || !in.app.screenshotPath.empty() || !in.app.scene.empty() || !in.app.presses.empty()) &&
      !WindowAvailable())
    ExecWindowProgram(in.argv);
  return RunPlay(in.app, out, err);  // without a window program, says so
}
int RunReplayCommand(Invocation& in, std::ostream& out, std::ostream& err) {
  if (in.app.window && !WindowAvailable()) ExecWindowProgram(in.argv);
  return RunReplay(in.app, in.file, out, err);
}

// The first row is what `partyrace` alone would have been; help lists them in this order.
const Command kCommands[] = {
    {"play", "play a whole offline match from the home scene to the podium", AddPlayOptions, RunPlayCommand, true},
    {"script", "run an automation script (a JSON list of steps)", AddScriptOptions,
     [](Invocation& in, std::ostream& out, std::ostream& err) { return RunScriptFile(in.app, in.file, out, err); },
     true},
    {"check", "validate every content file (exit 1: faults found)", AddCheckOptions,
     [](Invocation& in, std::ostream& out, std::ostream& err) { return RunCheck(in.app, out, err); }, true},
    {"online",
     "one headless player in a room of a room server: the home scene's online menu, the plane, the race, the result "
     "(exit 3: no server, 4: version mismatch, 5: room full, closed or missing, 6: server gone, 7: sign-in ticket "
     "missing or refused, 1: play got stuck)",
     AddOnlineOptions,
     [](Invocation& in, std::ostream& out, std::ostream& err) {
       if ((in.app.window || !in.app.screenshotPath.empty()) && !WindowAvailable()) ExecWindowProgram(in.argv);
       return RunOnline(in.app, in.online, out, err);
     },
     true},
    {"room", "a room server on a free port of 127.0.0.1 and N headless clients racing one online course",
     AddRoomOptions,
     [](Invocation& in, std::ostream& out, std::ostream& err) {
       return RunRoom(in.app, in.online, SelfExecutable(), out, err);
     },
     true},
    {"soak",
     "rooms of headless clients racing again and again through a relay on 127.0.0.1 that drops and delays "
     "datagrams; reports races finished, agreement, lost and out-of-order messages, server memory",
     AddSoakOptions,
     [](Invocation& in, std::ostream& out, std::ostream& err) {
       return RunSoak(in.app, in.soak, SelfExecutable(), out, err);
     },
     true},
    {"replay", "play a match recorded with `play --record` back exactly", AddReplayOptions, RunReplayCommand, true},
    {"server", "a room server over UDP; prints the address it listens on and runs until SIGINT or SIGTERM",
     AddServerOptions,
     [](Invocation& in, std::ostream& out, std::ostream& err) { return RunServer(in.server, out, err); }, false},
    {"rooms", "the rooms of a room server's lobby, and of every process sharing its directory: name, players, "
     "maximum, open, where each lives",
     AddRoomsOptions,
     [](Invocation& in, std::ostream& out, std::ostream& err) { return RunRooms(in.rooms, out, err); }, false},
    {"ticket", "a sign-in ticket for servers started with --auth-public-key (printed), or with --new-keys a key pair",
     AddTicketOptions,
     [](Invocation& in, std::ostream& out, std::ostream& err) { return RunTicket(in.ticket, out, err); }, false},
    {"help", "print the commands, or the options of one", AddHelpOptions, RunHelp, false},
};

const Command* FindCommand(std::string_view name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

std::string CommandNames() {
  std::string names;
  for (const Command& c : kCommands) names += (names.empty() ? "" : ", ") + std::string(c.name);
  return names;
}

void PrintCommands(std::ostream& out) {
  out << "partyrace: a party obstacle-course race, headless\n\n"
         "usage: partyrace COMMAND [OPTIONS]    (partyrace help COMMAND prints its options)\n"
         "       partyrace --version\n\ncommands:\n";
  for (const Command& c : kCommands) {
    std::string name = c.name;
    name.resize(9, ' ');
    out << "  " << name << c.summary << "\n";
  }
}

std::unique_ptr<CLI::App> MakeCommandLine(const Command& c, Invocation& in) {
  auto cmd = std::make_unique<CLI::App>(c.summary, std::string("partyrace ") + c.name);
  c.options(*cmd, in);
  return cmd;
}

int RunHelp(Invocation& in, std::ostream& out, std::ostream& err) {
  if (in.file.empty()) {
    PrintCommands(out);
    return 0;
  }
  const Command* c = FindCommand(in.file);
  if (!c) {
    err << "partyrace help: unknown command '" << in.file << "' (commands: " << CommandNames() << ")\n";
    return 2;
  }
  Invocation scratch;
  out << MakeCommandLine(*c, scratch)->help();
  return 0;
}

// What a refused command line says: the option, and what it takes.
std::string Refusal(const CLI::ParseError& e, const CLI::App& cmd) {
  std::string text = e.what();
  if (const auto at = text.find(": takes "); at != std::string::npos) text.erase(at, 1);  // "--port takes ..."
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    // "--seed: 1 required N missing"
    const std::string name = text.substr(0, text.find(':'));
    const CLI::Option* o = cmd.get_option_no_throw(name);
    text = name + " needs a value";
    if (o) text += ": " + o->get_type_name() + ", " + o->get_description();
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    text = "unknown option or argument:";
    for (const std::string& word : cmd.remaining()) text += " " + word;
  }
  return text;
}

// The content folder every command but the server reads; false (said on `err`) when there is none.
bool FindContent(AppOptions& opt, const char* argv0, std::ostream& err) {
  const bool given = !opt.contentDir.empty();
  opt.contentDir = ResolveContentDir(opt.contentDir, argv0);
  std::error_code ec;
  if (!opt.contentDir.empty() && std::filesystem::is_directory(opt.contentDir, ec)) return true;
  if (given && std::filesystem::exists(opt.contentDir, ec))
    err << "partyrace: --content '" << opt.contentDir << "' is not a directory\n";
  else if (given)
    err << "partyrace: content directory '" << opt.contentDir << "' does not exist\n";
  else
    err << "partyrace: no content directory found (give --content DIR)\n";
  return false;
}

int PrintVersion(const char* argv0, std::ostream& out) {
  out << "partyrace " << MenuManager::kGameVersion;
  std::string error;
  const std::string content = ResolveContentDir("", argv0);
  const std::string hash = content.empty() ? std::string() : ContentHash(content, error);
  if (hash.empty())
    out << " (no content found)\n";
  else
    out << " (content " << hash << " in " << content << ")\n";
  return 0;
}

int Main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first.empty()) {
    PrintCommands(std::cerr);
    return 2;
  }
  if (first == "--help" || first == "-h") return PrintCommands(std::cout), 0;
  if (first == "--version") return PrintVersion(argv[0], std::cout);
  const Command* command = FindCommand(first);
  if (!command) {
    std::cerr << "partyrace: unknown command '" << first << "' (commands: " << CommandNames()
              << "; partyrace help lists them)\n";
    return 2;
  }
  Invocation in;
  in.argv = argv;
  std::unique_ptr<CLI::App> cmd = MakeCommandLine(*command, in);
  try {
    cmd->parse(argc - 1, argv + 1);
  } catch (const CLI::CallForHelp&) {
    std::cout << cmd->help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "partyrace " << command->name << ": " << Refusal(e, *cmd) << " (partyrace help " << command->name
              << " lists the options)\n";
    return 2;
  }
  if (command->needsContent && !FindContent(in.app, argv[0], std::cerr)) return 2;
  return command->run(in, std::cout, std::cerr);
}

}  // namespace
}  // namespace pr

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "play") pr::PrefaultHeap(std::size_t{2} << 20);
  return pr::Main(argc, argv);
}
