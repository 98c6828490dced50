// Whole `partyrace play` processes, start-up included: for each seed, one untimed run
// warms the navmesh cache, then `runs` timed runs from spawn to exit, taken in rounds over
// the seeds. Prints, per seed, the
// simulated match length, the median wall time and simulated seconds per wall second, and
// the aggregate over all seeds (total simulated over total median wall).
//
//   bench_match_process [--partyrace PATH] [--content DIR] [--seeds FIRST-LAST] [--runs N] [--new-profile]
//
// It also prints the start-up: `partyrace script` loading the home scene and running its
// first frame, from spawn to exit (median of 2 x runs, after a warm-up run).
//
// Each run gets a fresh copy of an existing profile (--new-profile: no profile, so each run
// creates one, as a player's first start does) and the cache lives in a temporary directory that is
// removed at the end; pin it with `taskset -c N` for steady figures.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  double wall = 0;       // seconds from spawn to exit
  double simulated = 0;  // the last event's time
  bool ok = false;
};

// The largest "t" of the JSON event lines.
double LastEventTime(const std::string& out) {
  double last = 0;
  for (std::size_t at = out.find("\"t\":"); at != std::string::npos; at = out.find("\"t\":", at + 4))
    last = std::max(last, std::strtod(out.c_str() + at + 4, nullptr));
  return last;
}

Run Spawn(std::vector<std::string> args, const std::string& profile, bool keep = false);
std::string gContent;       // --content for the runs, when given
bool gNewProfile = false;  // the match runs create their profile

Run PlayOnce(const std::string& partyrace, unsigned seed, const fs::path& dir, int n) {
  const std::string profile = (dir / ("profile" + std::to_string(n) + ".db")).string();
  return Spawn({partyrace, "play", "--json", "--seed", std::to_string(seed), "--profile", profile}, profile);
}

// Wall time of a process that loads the home scene and runs one frame.
double StartUpOnce(const std::string& partyrace, const fs::path& dir, int n, bool keep = false) {
  const std::string profile = (dir / ("profile" + std::to_string(n) + ".db")).string();
  const std::string script = (dir / "home.json").string();
  if (!fs::exists(script)) std::ofstream(script) << R"([{"load": "InicioPedestal2"}, {"run": 0.01}])";
  return Spawn({partyrace, "script", script, "--profile", profile}, profile, keep).wall;
}

// A player's existing profile, as a real start finds it (made once, copied for each run).
void CopyBaseProfile(const std::string& profile) {
  std::error_code ec;
  const fs::path base = fs::path(profile).parent_path() / "base.db";
  for (const char* suffix : {"", "-wal"})
    if (fs::exists(base.string() + suffix, ec))
      fs::copy_file(base.string() + suffix, profile + suffix, fs::copy_options::overwrite_existing, ec);
}

Run Spawn(std::vector<std::string> args, const std::string& profile, bool keep) {
  if (!keep && !(gNewProfile && args[1] == "play")) CopyBaseProfile(profile);
  if (!gContent.empty()) args.insert(args.end(), {"--content", gContent});
  Run r;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFd[2];
  if (pipe(pipeFd) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFd[1]);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFd[1]);
  if (rc != 0) {
    close(pipeFd[0]);
    return r;
  }
  std::string out;
  char buf[8192];
  for (ssize_t got; (got = read(pipeFd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(got));
  close(pipeFd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.simulated = LastEventTime(out);
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.simulated > 0;
  std::error_code ec;
  if (!keep)
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(profile + suffix, ec);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string partyrace = PR_PARTYRACE_PATH;
  unsigned first = 1, last = 8;
  int runs = 5;
  for (int i = 1; i < argc; i += 2) {
    const std::string opt = argv[i], val = i + 1 < argc ? argv[i + 1] : "";
    if (opt == "--new-profile") {
      gNewProfile = true;
      --i;
    } else if (i + 1 >= argc) {
      std::fprintf(stderr, "%s: %s needs a value\n", argv[0], opt.c_str());
      return 2;
    } else if (opt == "--partyrace") {
      partyrace = val;
    } else if (opt == "--content") {
      gContent = val;
    } else if (opt == "--seeds" && std::sscanf(val.c_str(), "%u-%u", &first, &last) == 2 && first <= last) {
    } else if (opt == "--runs" && std::atoi(val.c_str()) > 0) {
      runs = std::atoi(val.c_str());
    } else {
      std::fprintf(stderr, "usage: %s [--partyrace PATH] [--content DIR] [--seeds FIRST-LAST] [--runs N] [--new-profile]\n", argv[0]);
      return 2;
    }
  }
  std::error_code ec;
  const fs::path dir = fs::temp_directory_path() / ("pr_match_process_" + std::to_string(getpid()));
  fs::create_directories(dir, ec);
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);

  StartUpOnce(partyrace, dir, -1, true);  // makes the profile the runs start from
  fs::rename(dir / "profile-1.db", dir / "base.db", ec);
  fs::rename(dir / "profile-1.db-wal", dir / "base.db-wal", ec);
  std::printf("%-6s %10s %10s %14s\n", "seed", "sim_s", "wall_ms", "sim_s/wall_s");
  double simTotal = 0, wallTotal = 0;
  int failed = 0, n = 0;
  struct Seed {
    unsigned seed;
    std::vector<double> walls;
    double sim = 0;
    bool ok = true;
  };
  std::vector<Seed> seeds;
  for (unsigned seed = first; seed <= last; ++seed) {
    PlayOnce(partyrace, seed, dir, n++);  // warms the navmesh cache
    seeds.push_back({seed, {}});
  }
  // Round by round over the seeds, so that a stretch of a busy host lands on one run of
  // many seeds rather than on every run of one.
  for (int k = 0; k < runs; ++k)
    for (Seed& s : seeds) {
      const Run r = PlayOnce(partyrace, s.seed, dir, n++);
      s.ok = s.ok && r.ok;
      s.sim = r.simulated;
      s.walls.push_back(r.wall);
    }
  for (Seed& s : seeds) {
    std::sort(s.walls.begin(), s.walls.end());
    const double wall = s.walls[s.walls.size() / 2];
    if (!s.ok) {
      ++failed;
      std::printf("%-6u  failed\n", s.seed);
      continue;
    }
    simTotal += s.sim;
    wallTotal += wall;
    std::printf("%-6u %10.1f %10.1f %14.0f\n", s.seed, s.sim, wall * 1e3, s.sim / wall);
  }
  StartUpOnce(partyrace, dir, n++);  // the check record and caches in place
  std::vector<double> starts;
  for (int k = 0; k < 2 * runs; ++k) starts.push_back(StartUpOnce(partyrace, dir, n++));
  std::sort(starts.begin(), starts.end());
  if (wallTotal > 0) std::printf("%-6s %10.1f %10.1f %14.0f\n", "all", simTotal, wallTotal * 1e3, simTotal / wallTotal);
  std::printf("start-up to the first home frame and exit: median %.1f ms, best %.1f ms\n", starts[starts.size() / 2] * 1e3,
              starts.front() * 1e3);
  fs::remove_all(dir, ec);
  return failed == 0 ? 0 : 1;
}
