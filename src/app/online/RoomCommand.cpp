/*
 * Plays out a whole multiplayer room on one machine by running the program at `self` once as a
 * server and then as several clients. StartServer learns the port that StartClient needs, and
 * WaitClients turns the clients' printed lines into stored events while it waits. First, All,
 * CompareRoom and the printers see nothing but those stored events and the exit codes. RunRoom
 * ties the steps together and makes the peers' agreement its exit code. Profiles and logs live in
 * one temporary directory that it deletes last, so stderr text has to be read before that.
 */
#include "app/online/RoomCommand.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <set>
#include <sstream>

#include "app/Commands.h"
#include "match/ProfileKeys.h"
#include "platform/store/Prefs.h"

namespace pr {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A file that cannot be opened reads as an empty string, which StartServer takes to mean that
// there is nothing to quote.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Accepts the nullptr that First returns for a missing event, so callers can chain the two without
// a check. Values that are not strings come back as their JSON text: 3 gives "3" and true gives
// "true".
std::string Str(const nlohmann::json* e, const char* key) {
  if (!e || !e->contains(key)) return {};
  const auto& v = (*e)[key];
  return v.is_string() ? v.get<std::string>() : v.dump();
}
// The fallback also covers a value of the wrong type: 2.0 is a float in JSON, so it yields the
// fallback and not 2.
int Int(const nlohmann::json* e, const char* key, int fallback = 0) {
  if (!e || !e->contains(key) || !(*e)[key].is_number_integer()) return fallback;
  return (*e)[key].get<int>();
}
bool Bool(const nlohmann::json* e, const char* key) {
  return e && e->contains(key) && (*e)[key].is_boolean() && (*e)[key].get<bool>();
}

std::vector<std::string> Arrivals(const ClientChild& c) {
  std::vector<std::string> names;
  for (const nlohmann::json* a : c.All("arrival")) names.push_back(Str(a, "name"));
  return names;
}

}  // namespace

// Only a PrefsError turns into false with `error` set; any other exception passes through to the
// caller.
bool SeedProfile(const std::string& path, int character, std::string& error) {
  try {
    std::unique_ptr<Prefs> p = Prefs::Open(path);
    p->SetInt(kKeyCharacterSelected, character);
    return true;
  } catch (const PrefsError& e) {
    error = e.what();
    return false;
  }
}

ClientArgs PeerArgs(const std::string& workDir, int seat, std::uint64_t seed, std::vector<std::string> extra,
                    const std::string& tag) {
  ClientArgs a;
  // Seats past the last name wrap around: seat 8 is "Ana" again and would share seat 0's profile
  // path unless `tag` differs.
  a.name = PeerNames()[static_cast<std::size_t>(seat) % PeerNames().size()];
  a.profile = workDir + "/" + a.name + tag + ".db";
  // Each seat gets its own seed, yet the run stays repeatable: with seed 100, seat 2 is "Cai" with
  // seed 102 and character 2.
  a.seed = seed + static_cast<std::uint64_t>(seat);
  a.extra = std::move(extra);
  std::string ignored;
  SeedProfile(a.profile, seat % 8, ignored);  // a profile that cannot be made fails the client visibly
  return a;
}

const std::vector<std::string>& PeerNames() {
  static const std::vector<std::string> names = {"Ana", "Ben", "Cai", "Dee", "Eli", "Fay", "Gus", "Hal"};
  return names;
}

std::unique_ptr<ServerChild> StartServer(const std::string& self, const std::string& workDir,
                                         const std::vector<std::string>& extraArgs, std::string& error) {
  // Port 0: the server binds a free port and says which, so no other program can take it
  // between our choice and its bind.
  auto s = std::make_unique<ServerChild>();
  s->stderrPath = workDir + "/server.log";
  // Every client of these runs comes from this machine's one address, reconnections too.
  std::vector<std::string> argv = {self, "server", "--bind", "127.0.0.1", "--port", "0",
                                   "--max-connections-per-address", "0"};
  // The caller's arguments come last, after the fixed ones.
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  if (!s->process.Start(argv, s->stderrPath, error)) return nullptr;
  static constexpr std::string_view kListening = "listening on ";
  // The wait ends early in two cases, an address line or a server that has exited, so its end
  // alone does not mean success. The port tells them apart below.
  WaitFor({&s->process}, [&] {
    for (const std::string& l : s->process.lines()) {
      const auto at = l.find(kListening);
      if (at == std::string::npos) continue;
      s->address = l.substr(at + kListening.size());
      const auto colon = s->address.rfind(':');
      s->port = colon == std::string::npos ? 0 : std::atoi(s->address.c_str() + colon + 1);
      return true;
    }
    return !s->process.running();
  }, Clock::now() + std::chrono::seconds(10));
  if (s->port > 0) return s;
  // Kill first, for the server may be alive but silent, then give it time to exit before its log
  // is read for the message.
  s->process.Signal(SIGKILL);
  s->process.WaitExit(Clock::now() + std::chrono::seconds(5));
  const std::string text = ReadFile(s->stderrPath);
  error = "the room server did not start" + (text.empty() ? std::string(" within 10 s") : ": " + text);
  return nullptr;
}

void ClientChild::Collect() {
  for (const std::string& line : process.ReadLines()) {
    // With exceptions turned off, a line that is not JSON parses to a discarded value, which is no
    // object and so is skipped. Adding events can move the vector's storage, so pointers from
    // First and All must not be kept across a call to Collect.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.contains("event")) events.push_back(std::move(j));
  }
}

// Indexing a const JSON object needs the key to exist. Collect keeps only objects that have
// "event", and anything else that fills `events` must do the same.
const nlohmann::json* ClientChild::First(const std::string& kind) const {
  for (const auto& e : events)
    if (e["event"] == kind) return &e;
  return nullptr;
}

// Keeps the order in which the client printed the events; CompareRoom depends on it when it
// matches arrival rows to places.
std::vector<const nlohmann::json*> ClientChild::All(const std::string& kind) const {
  std::vector<const nlohmann::json*> out;
  for (const auto& e : events)
    if (e["event"] == kind) out.push_back(&e);
  return out;
}

std::string ClientChild::StderrText() const { return ReadFile(stderrPath); }

std::unique_ptr<ClientChild> StartClient(const std::string& self, const std::string& contentDir, int port,
                                         const ClientArgs& args, const std::string& workDir, std::string& error) {
  auto c = std::make_unique<ClientChild>();
  c->name = args.name;
  // The log sits beside the profile: "Ana.db" gives "Ana.log". The last dot is sought in the whole
  // path, so a profile without an extension in a directory with a dot would have its path cut
  // there.
  c->stderrPath = args.profile.substr(0, args.profile.rfind('.')) + ".log";
  (void)workDir;
  std::vector<std::string> argv = {self,      "online", "--json", "--server", "127.0.0.1:" + std::to_string(port),
                                   "--name",  args.name, "--profile", args.profile, "--seed",
                                   std::to_string(args.seed)};
  if (!contentDir.empty()) argv.insert(argv.end(), {"--content", contentDir});
  argv.insert(argv.end(), args.extra.begin(), args.extra.end());
  if (!c->process.Start(argv, c->stderrPath, error)) return nullptr;
  return c;
}

bool WaitClients(const std::vector<ClientChild*>& clients, const std::function<bool()>& done,
                 Clock::time_point deadline, ServerChild* server) {
  std::vector<ChildProcess*> procs;
  for (ClientChild* c : clients) procs.push_back(&c->process);
  if (server) procs.push_back(&server->process);
  // Events are collected before each test of `done`, so the condition can look at First or All and
  // see what has just arrived.
  return WaitFor(procs, [&] {
    for (ClientChild* c : clients) c->Collect();
    return done();
  }, deadline);
}

// The characters a peer shows, "owner:name" (a bot's owner reads "bot"), sorted.
std::vector<std::string> RigNames(const ClientChild& c) {
  std::vector<std::string> out;
  // A client without a result gives an empty string here, and so an empty list.
  const std::string rigs = Str(c.First("result"), "rigs");
  std::size_t at = 0;
  while (at < rigs.size()) {
    std::size_t end = rigs.find(", ", at);
    if (end == std::string::npos) end = rigs.size();
    const std::string rig = rigs.substr(at, end - at);
    // Cuts at the last colon only: "Ana:x:y, bot:z:w" becomes "Ana:x" and "bot:z", keeping the
    // colon between owner and name.
    out.push_back(rig.substr(0, rig.rfind(':')));  // without the skins
    // Steps over the two characters of ", ". After the last piece this lands past the end, which
    // stops the loop.
    at = end + 2;
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> ServerArgsForPace(double speed) {
  std::ostringstream rate;
  // Speeds below 1 keep the base rate: 0.5 gives "600", while 4 gives "2400".
  rate << 600.0 * std::max(1.0, speed);
  return {"--rate-limit", rate.str()};
}

RoomOutcome CompareRoom(const std::vector<ClientChild*>& clients) {
  RoomOutcome o;
  // With no clients every flag stays false, so an empty room never agrees.
  if (clients.empty()) return o;
  // Everything starts out true and the checks below can only clear a flag, so one differing peer
  // is enough. The first client is the reference and is also checked against itself, which matters
  // for the tests that do not compare peers.
  o.allFinished = o.sameCourse = o.sameArrivers = o.sameArrivals = o.distinctPlaces = o.sameAlive = o.pointsMatch =
      o.sameNames = true;
  std::set<int> shown;  // the places the arrived peers show
  const std::vector<std::string> names = RigNames(*clients[0]);
  const std::string course = Str(clients[0]->First("course"), "scene");
  const std::vector<std::string> arrivals = Arrivals(*clients[0]);
  const std::string alive = Str(clients[0]->First("result"), "alive");
  for (ClientChild* c : clients) {
    const nlohmann::json* result = c->First("result");
    // A client that is still running has no exit code, which compares unequal to 0, so a run cut
    // off by the deadline counts as unfinished.
    if (!result || c->process.exitCode() != 0) o.allFinished = false;
    // An empty course fails too; otherwise peers that never got a course would all match each
    // other.
    if (Str(c->First("course"), "scene") != course || course.empty()) o.sameCourse = false;
    std::vector<std::string> mine = Arrivals(*c);
    // The order has to be compared before the sort below, which leaves only the question of who
    // arrived.
    if (mine != arrivals) o.sameArrivals = false;
    std::vector<std::string> a = arrivals;
    std::sort(mine.begin(), mine.end());
    std::sort(a.begin(), a.end());
    if (mine != a) o.sameArrivers = false;
    if (Str(result, "alive") != alive) o.sameAlive = false;
    if (RigNames(*c) != names) o.sameNames = false;
    // The two fallbacks differ on purpose: if both fields are missing, -1 against -2 still fails.
    if (!result || Int(result, "points", -1) != Int(result, "expected", -2)) o.pointsMatch = false;
    const std::vector<const nlohmann::json*> rows = c->All("arrival");
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (Int(rows[i], "place") != static_cast<int>(i) + 1) o.distinctPlaces = false;
    // A peer that did not arrive has no place to check. For one that did, place 3 must point at
    // rows[2], that row must be marked as its own, and the insert must be the first for 3 among
    // all peers.
    if (Bool(result, "arrived")) {
      const int place = Int(result, "place");
      const bool ownRow = place >= 1 && place <= static_cast<int>(rows.size()) &&
                          Bool(rows[static_cast<std::size_t>(place - 1)], "own");
      if (!ownRow || !shown.insert(place).second) o.distinctPlaces = false;
    }
  }
  return o;
}

void PrintRoomJson(std::ostream& out, const std::vector<ClientChild*>& clients, const RoomOutcome& o) {
  for (ClientChild* c : clients) {
    const nlohmann::json* joined = c->First("joined");
    const nlohmann::json* result = c->First("result");
    nlohmann::json peer = {{"peer", c->name}, {"actor", Int(joined, "actor")}, {"room", Str(joined, "room")},
                           {"course", Str(c->First("course"), "scene")}};
    // The list starts with the master at the time of joining and adds one entry per switch, so a
    // room that kept its master has a single entry.
    nlohmann::json masters = nlohmann::json::array({Int(joined, "master")});
    for (const nlohmann::json* s : c->All("master_switched")) masters.push_back(Int(s, "master"));
    peer["masters"] = masters;
    nlohmann::json arrivals = nlohmann::json::array();
    for (const nlohmann::json* a : c->All("arrival"))
      arrivals.push_back({{"place", Int(a, "place")}, {"name", Str(a, "name")}, {"own", Bool(a, "own")}});
    peer["arrivals"] = arrivals;
    peer["arrived"] = Bool(result, "arrived");
    peer["place"] = Bool(result, "arrived") ? Int(result, "place") : 0;
    peer["points"] = Int(result, "points");
    peer["expected"] = Int(result, "expected");
    peer["alive"] = Str(result, "alive");
    // -1 marks a wait that was not reported, as distinct from one of 0 ms.
    peer["place_wait_ms"] = Int(result, "place_wait_ms", -1);
    peer["clock_stall_ms"] = Int(result, "clock_stall_ms");
    peer["characters"] = RigNames(*c);
    const auto code = c->process.exitCode();
    // null stands for a client that has not exited.
    peer["exit"] = code ? nlohmann::json(*code) : nlohmann::json(nullptr);
    if (const nlohmann::json* f = c->First("failed")) peer["failed"] = Str(f, "reason");
    out << peer.dump() << "\n";
  }
  // The keys do not follow the field names: "same_arrivals" is sameArrivers (who arrived) and
  // "same_order" is sameArrivals (in which order).
  const nlohmann::json agreement = {{"finished", o.allFinished},         {"same_course", o.sameCourse},
                                    {"same_arrivals", o.sameArrivers},   {"same_order", o.sameArrivals},
                                    {"distinct_places", o.distinctPlaces}, {"same_alive", o.sameAlive},
                                    {"points_match", o.pointsMatch},     {"same_characters", o.sameNames},
                                    {"agree", o.agree()}};
  out << nlohmann::json{{"agreement", agreement}}.dump() << "\n";
}

void PrintRoom(std::ostream& out, const std::vector<ClientChild*>& clients, const RoomOutcome& o) {
  constexpr int kLabel = 14;
  constexpr int kColumn = 18;
  // Prints one line with a cell per client. Cells are cut to 17 characters in a column of 18, so
  // neighbours keep at least one space between them. setw lasts for one output only and is
  // therefore set again for each cell.
  auto row = [&](const std::string& label, const std::function<std::string(const ClientChild&)>& cell) {
    out << std::left << std::setw(kLabel) << label;
    for (const ClientChild* c : clients) out << std::setw(kColumn) << cell(*c).substr(0, kColumn - 1);
    out << "\n";
  };
  row("peer", [](const ClientChild& c) { return c.name; });
  row("actor", [](const ClientChild& c) { return Str(c.First("joined"), "actor"); });
  row("master", [](const ClientChild& c) {
    const nlohmann::json* j = c.First("joined");
    std::string m = Str(j, "master");
    for (const nlohmann::json* s : c.All("master_switched")) m += " > " + Str(s, "master");
    return m;
  });
  row("room", [](const ClientChild& c) { return Str(c.First("joined"), "room"); });
  row("course", [](const ClientChild& c) { return Str(c.First("course"), "scene"); });
  row("room closed", [](const ClientChild& c) {
    const nlohmann::json* r = c.First("room_closed");
    return r ? "at " + Str(r, "players") + "/" + Str(r, "max") + (Bool(r, "visible") ? "" : ", hidden") : "no";
  });
  // The longest arrival table sets the number of rows; clients with fewer arrivals get blank
  // cells.
  std::size_t most = 0;
  for (const ClientChild* c : clients) most = std::max(most, c->All("arrival").size());
  for (std::size_t i = 0; i < most; ++i)
    row(i == 0 ? "arrivals" : "", [i](const ClientChild& c) {
      const auto a = c.All("arrival");
      return i < a.size() ? Str(a[i], "place") + ". " + Str(a[i], "name") + (Bool(a[i], "own") ? " *" : "") : "";
    });
  row("result", [](const ClientChild& c) {
    const nlohmann::json* r = c.First("result");
    if (!r) return std::string("none");
    return Bool(r, "arrived") ? "place " + Str(r, "place") : std::string("did not arrive");
  });
  row("points", [](const ClientChild& c) {
    const nlohmann::json* r = c.First("result");
    return r ? Str(r, "points") + " (worth " + Str(r, "expected") + ")" : std::string();
  });
  row("alive", [](const ClientChild& c) { return Str(c.First("result"), "alive"); });
  row("characters", [](const ClientChild& c) {
    const nlohmann::json* r = c.First("result");
    if (!r) return std::string();
    const std::vector<std::string> names = RigNames(c);
    // rfind with position 0 tests the prefix alone, so a "bot:" further into the name does not
    // count.
    const long bots = std::count_if(names.begin(), names.end(), [](const std::string& s) { return s.rfind("bot:", 0) == 0; });
    return std::to_string(names.size()) + (bots ? " (" + std::to_string(bots) + " bots)" : std::string());
  });
  row("names", [](const ClientChild& c) {
    const nlohmann::json* r = c.First("result");
    return r ? std::string(Bool(r, "labels_ok") ? "right" : "WRONG") : std::string();
  });
  row("exit", [](const ClientChild& c) {
    const auto code = const_cast<ClientChild&>(c).process.exitCode();
    return code ? std::to_string(*code) : std::string("running");
  });
  for (ClientChild* c : clients)
    if (const nlohmann::json* f = c->First("failed")) out << c->name << ": " << Str(f, "reason") << "\n";
  auto yn = [](bool b) { return b ? "yes" : "NO"; };
  out << "agreement: every peer finished " << yn(o.allFinished) << "; same course " << yn(o.sameCourse)
      << "; same characters " << yn(o.sameNames) << "; same arrivals " << yn(o.sameArrivers) << "; same order "
      << yn(o.sameArrivals) << "; distinct places " << yn(o.distinctPlaces) << "; same alive counter "
      << yn(o.sameAlive) << "; points match places " << yn(o.pointsMatch) << "\n";
}

// Returns 0 when all clients started and agree, 1 when the server or the run failed, and 2 for a
// bad client count or no working directory.
int RunRoom(const AppOptions& opt, const OnlineOptions& online, const std::string& self, std::ostream& out,
            std::ostream& err) {
  // Eight is also the number of peer names, so within this range no two clients share a name,
  // profile or log.
  if (online.clients < 1 || online.clients > 8) {
    err << "partyrace room: --clients takes 1 to 8\n";
    return 2;
  }
  std::string tmpl = (fs::temp_directory_path() / "partyrace-room-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so it needs the string's own buffer.
  if (!mkdtemp(tmpl.data())) {
    err << "partyrace room: cannot make a working directory\n";
    return 2;
  }
  const std::string work = tmpl;
  std::string error;
  const double speed = online.speed > 0 ? online.speed : 1.0;
  std::ostringstream speedText;
  speedText << speed;
  std::unique_ptr<ServerChild> server = StartServer(self, work, ServerArgsForPace(speed), error);
  if (!server) {
    err << "partyrace room: " << error << "\n";
    return 1;
  }
  // Left out in JSON mode, where the output holds nothing but JSON lines. The flush shows the pid
  // while the run is still going on.
  if (!opt.json) out << "room server on " << server->address << " (pid " << server->process.pid() << ")\n" << std::flush;
  std::vector<std::unique_ptr<ClientChild>> owned;
  std::vector<ClientChild*> clients;
  auto start = [&](int i) {
    std::vector<std::string> extra = {"--speed", speedText.str()};
    if (online.dropOnly) extra.push_back("--drop");
    // A negative count passes no --bots at all, whereas 0 is passed on.
    if (online.bots >= 0) extra.insert(extra.end(), {"--bots", std::to_string(online.bots)});
    if (i == 0 && opt.window) {  // the person's seat: a window (the others stay headless)
      extra.push_back("--window");
      if (opt.autopilot) extra.push_back("--autopilot");
    }
    auto c = StartClient(self, opt.contentDir, server->port, PeerArgs(work, i, opt.seed, extra), work, error);
    if (!c) return false;
    // The plain pointer stays valid because moving the unique_ptr into `owned` does not move the
    // client itself.
    clients.push_back(c.get());
    owned.push_back(std::move(c));
    return true;
  };
  // The first client makes the room (quick play finds none); the others then find it open.
  int code = 1;
  // The wait also ends when the client exits or 20 seconds pass, so "joined" is tested once more
  // afterwards.
  if (start(0) &&
      WaitClients(clients, [&] { return clients[0]->First("joined") || !clients[0]->process.running(); },
                  Clock::now() + std::chrono::seconds(20), server.get()) &&
      clients[0]->First("joined")) {
    bool started = true;
    // Stops at the first client that fails to start. Those already running still play and are
    // compared, but `started` keeps the exit code at 1.
    for (int i = 1; i < online.clients && started; ++i) started = start(i);
    // The lobby, 2:30 of race, reading the result: at most a few minutes of game time.
    const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(600.0 / speed + 30));
    WaitClients(clients, [&] {
      return std::none_of(clients.begin(), clients.end(), [](ClientChild* c) { return c->process.running(); });
    }, Clock::now() + limit, server.get());
    const RoomOutcome outcome = CompareRoom(clients);
    if (opt.json)
      PrintRoomJson(out, clients, outcome);
    else
      PrintRoom(out, clients, outcome);
    code = outcome.agree() && started ? 0 : 1;
  } else {
    err << "partyrace room: the first client joined no room";
    if (!clients.empty()) err << ":\n" << clients[0]->StderrText();
    err << "\n";
  }
  // Runs after success and failure alike, and before the logs are deleted with the directory.
  for (ClientChild* c : clients)
    if (c->process.running() || c->process.exitCode() != 0) {
      const std::string text = c->StderrText();
      if (!text.empty()) err << c->name << " (stderr):\n" << text;
    }
  for (ClientChild* c : clients) c->process.Signal(SIGKILL);
  // The server is asked to stop in an orderly way and is killed only if it takes longer than 5
  // seconds.
  server->process.Signal(SIGTERM);
  if (!server->process.WaitExit(Clock::now() + std::chrono::seconds(5))) server->process.Signal(SIGKILL);
  std::error_code ec;
  // The error_code form does not throw on a failed removal, so leftovers cannot change the result.
  fs::remove_all(work, ec);
  return code;
}

}  // namespace pr
