// The program's command line as a user types it: every refusal names what is wrong.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AppOptions.h"
#include "support/TempDir.h"

// Starts the built program as a child process and judges it by its exit code, the text on its two
// output streams and the files it leaves behind. The CommandLine tests go through RunProgram,
// which captures both streams in the fixture's folder and waits with a deadline. The refusal tests
// are tables, one child per row, so a new refusal is a new row. Tests that change environment
// variables do it before the call, because the child is handed this process's `environ`. The seed
// test starts no child and calls SeedProblem directly.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// How a run ended: 0 to 127 is normally the program's own exit code, and a death by signal is
// stored as 128 plus the signal number.
struct Outcome {
  // Stays -1 when the program could not be started, which matches none of the exact exit codes the
  // tests expect.
  int code = -1;
  std::string out;
  std::string err;
};

// Gives an empty string when the file cannot be opened, so a missing capture fails the text checks
// rather than stopping the test.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program with `args`, its output captured in files; stopped by its pid if it
// outlives the deadline.
Outcome RunProgram(const std::vector<std::string>& args, const fs::path& dir) {
  // The names are the same for every run in a test's folder, so each run overwrites the captures
  // of the one before; RunProgram therefore reads them into the Outcome before it returns.
  const fs::path out = dir / "out.txt", err = dir / "err.txt";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptors 1 and 2 are the child's standard output and standard error. Truncating matters
  // because a shorter output would otherwise keep the tail of the previous run's.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The first argument is the program's own path, by convention, so `args` holds just what a user
  // types after it.
  std::vector<std::string> all = {PR_PARTYRACE_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of `all`, so `all` must be complete before this loop and
  // must outlive the spawn; adding to it later could move the strings.
  for (auto& a : all) argv.push_back(a.data());
  // The argument array has to end in a null pointer, which is how the spawn finds its end.
  argv.push_back(nullptr);
  pid_t pid = 0;
  Outcome o;
  if (posix_spawn(&pid, PR_PARTYRACE_BIN, &fa, nullptr, argv.data(), environ) != 0) return o;
  posix_spawn_file_actions_destroy(&fa);
  // A steady clock, so that a change of the system time neither shortens nor stretches the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  // With WNOHANG the call returns 0 while the child is still running, and its pid once it has
  // ended and `status` is filled in.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Waits again after the kill, this time blocking, to reap the child and to get the status
      // that tells of the signal.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child killed at the deadline gives 128 + 9 = 137, since SIGKILL is 9; a plain exit with 2
  // gives 2.
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = ReadAll(out);
  o.err = ReadAll(err);
  return o;
}

// Holds the folder each test writes its scripts, profile and captures to; TearDown removes it with
// everything the child left there.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pr::test::FreshTestDir("pr_cli");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// Covers mistakes in values and in the files named, and asks for any failing exit code below 128.
// The next test is stricter and wants exactly 2.
TEST_F(CommandLine, EveryRefusalNamesWhatIsWrong) {
  const std::string profile = (dir / "p.db").string();
  const std::string script = (dir / "two.json").string();
  // One step with two kinds, `load` and `run`, which the script command has to refuse as
  // ambiguous.
  std::ofstream(script) << R"([{"load": "InicioPedestal2", "run": 5}])";
  std::ofstream(dir / "typo.json") << R"([{"run": 1, "secs": 5}])";
  const std::string file = (dir / "file.txt").string();
  std::ofstream(file) << "not a folder\n";
  // 18446744073709551616 is 2 to the power 64, one more than a 64-bit unsigned number can hold, so
  // it must be refused and not wrap round to 0.
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"play", "--seed", "-1", "--profile", profile}, "the seed '-1' is not a number"},
      {{"play", "--seed", "", "--profile", profile}, "the seed is empty"},
      {{"play", "--seed", "18446744073709551616", "--profile", profile}, "past the largest seed"},
      {{"play", "--seed", "0x10", "--profile", profile}, "the seed '0x10' is not a number"},
      {{"frobnicate"}, "unknown command 'frobnicate' (commands: play, script, check"},
      {{"check", "--content", file}, "--content '" + file + "' is not a directory"},
      {{"check", "--content", (dir / "nowhere").string()}, "does not exist"},
      {{"script", dir.string(), "--profile", profile}, dir.string() + ": is a directory, not a file"},
      {{"script", script, "--profile", profile}, "step 1 (load): also names the step kind 'run'; one kind per step"},
      {{"script", (dir / "typo.json").string(), "--profile", profile}, "step 1 (run): unknown key 'secs'"},
      {{"play", "--screenshot", (dir / "shot.jpg").string(), "--at", "3", "--profile", profile}, "must end in .png"},
      {{"play", "--screenshot", (dir / "shot.png").string(), "--profile", profile}, "--screenshot requires --at"},
      {{"play", "--trace", (dir / "trace.pdf").string(), "--profile", profile}, "must end in .svg or .png"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    // Puts the command line of the row into every failure message, as the checks below are shared
    // by all rows.
    SCOPED_TRACE(line);
    const Outcome o = RunProgram(c.args, dir);
    EXPECT_NE(o.code, 0);
    // A signal is reported as 128 or more, so this tells a refusal from a crash or a run killed at
    // the deadline.
    EXPECT_LT(o.code, 128) << "no crash";
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  }
  EXPECT_FALSE(fs::exists(profile)) << "nothing refused touches the profile";
}

// One contract for every command: a bad line exits 2 before anything runs, and says which
// option and what it takes; the parser's own exit codes never show.
TEST_F(CommandLine, EveryCommandRefusesABadLineWithTwoNamingTheOption) {
  const std::string profile = (dir / "p.db").string();
  // The `nowhere` folder is not created, so the recording has no place to go.
  const std::string missingFolder = (dir / "nowhere" / "x.rec").string();
  // Each row gives the arguments and a part of the message; the part names the option and, where a
  // value is wrong, usually what the option takes.
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"play", "--seed", "abc"}, "--seed: the seed 'abc' is not a number"},
      {{"play", "--seed"}, "--seed needs a value"},
      {{"play", "--frobnicate"}, "unknown option or argument: --frobnicate"},
      {{"play", "--at", "5"}, "--at requires --screenshot"},
      {{"play", "--at", "abc", "--screenshot", (dir / "s.png").string()}, "--at takes a number from 0 to 3600, not 'abc'"},
      {{"play", "--autopilot"}, "--autopilot requires --window"},
      {{"play", "--name", ""}, "--name takes a display name, not ''"},
      {{"online", "--name", "  "}, "--name takes a display name"},
      {{"play", "--record", missingFolder}, "--record: cannot write '" + missingFolder + "': the folder"},
      {{"play", "--record", dir.string()}, "--record: '" + dir.string() + "' is a folder"},
      {{"script"}, "file is required"},
      {{"script", "a.json", "b.json"}, "unknown option or argument: b.json"},
      {{"check", "--seed", "1"}, "unknown option or argument: --seed"},
      {{"online", "--create", "A", "--join", "B"}, "--create excludes --join"},
      {{"online", "--speed", "0"}, "--speed takes a number above 0 and at most 100, not '0'"},
      {{"online", "--speed", "-2"}, "--speed takes a number above 0"},
      {{"online", "--speed", "inf"}, "not 'inf'"},
      {{"online", "--speed", "nan"}, "not 'nan'"},
      {{"online", "--server", "host:xx", "--profile", profile}, "--server takes HOST[:PORT]: 'xx' is not a port"},
      {{"rooms", "--server", "host:0"}, "--server takes HOST[:PORT]: '0' is not a port"},
      {{"rooms", "--timeout", "0"}, "--timeout takes a number from 0.1 to 600, not '0'"},
      {{"ticket", "--frobnicate"}, "unknown option or argument: --frobnicate"},
      {{"room", "--speed", "0"}, "--speed takes a number above 0"},
      {{"room", "--clients", "9"}, "--clients takes a whole number from 1 to 8, not '9'"},
      {{"room", "--clients", "2.5"}, "--clients takes a whole number"},
      {{"soak", "--loss", "2"}, "--loss takes a number from 0 to 0.9, not '2'"},
      {{"soak", "--minutes", "1e999"}, "--minutes takes a number from 0 to 240"},
      {{"soak", "--seed", "-1"}, "--seed: the seed '-1' is not a number"},
      {{"replay"}, "file is required"},
      {{"replay", "r.rec", "--speed", "2"}, "unknown option or argument: --speed"},
      {{"server", "--port", "abc"}, "--port takes a whole number from 0 to 65535, not 'abc'"},
      {{"server", "--port", "70000"}, "--port takes a whole number from 0 to 65535"},
      {{"server", "--rate-limit", "0"}, "--rate-limit takes a number from 1 to 1000000, not '0'"},
      {{"help", "nope"}, "unknown command 'nope'"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Outcome o = RunProgram(c.args, dir);
    EXPECT_EQ(o.code, 2) << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    // Counts the line ends on standard error: exactly one means no usage text follows the message
    // and nothing is reported twice.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << "said once, on one line";
  }
  EXPECT_FALSE(fs::exists(profile)) << "nothing refused touches the profile";
}

// Without arguments the command list goes to standard error with code 2, while `help` prints the
// same text to standard output with code 0.
TEST_F(CommandLine, AloneItListsTheCommandsHelpAndVersionAnswer) {
  const Outcome alone = RunProgram({}, dir);
  EXPECT_EQ(alone.code, 2);
  // The line break, the indent and the trailing space make each name match as a whole entry, so
  // `rooms` cannot pass for `room`.
  for (const char* name : {"play", "script", "check", "online", "room", "soak", "replay", "server", "help"})
    EXPECT_NE(alone.err.find(std::string("\n  ") + name + " "), std::string::npos) << name << "\n" << alone.err;
  const Outcome help = RunProgram({"help"}, dir);
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, alone.err);
  const Outcome server = RunProgram({"help", "server"}, dir);
  EXPECT_EQ(server.code, 0);
  EXPECT_NE(server.out.find("--port N=7777"), std::string::npos) << server.out;
  EXPECT_EQ(RunProgram({"server", "--help"}, dir).out, server.out);
  const Outcome version = RunProgram({"--version"}, dir);
  EXPECT_EQ(version.code, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // version is written out here and has to change with the program's.
  EXPECT_EQ(version.out.rfind("partyrace 2.2.4 (content ", 0), 0u) << version.out;
}

// With the window built, `partyrace` links none of its libraries and hands the commands that
// open one to the window program beside it.
TEST_F(CommandLine, AScreenshotIsTakenThroughTheWindowProgram) {
  const fs::path shot = dir / "shot.png";
  // Set in this process and inherited by the child, which reads it as it starts.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the GL driver keeps allocations to the end
  const Outcome o = RunProgram(
      {"play", "--seed", "3", "--screenshot", shot.string(), "--at", "0.5", "--profile", (dir / "p.db").string()}, dir);
#ifdef PR_HAVE_WINDOW
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(fs::exists(shot));
#else
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("built without its window"), std::string::npos) << o.err;
#endif
}

// A window needs a display: without one the command says so at once.
TEST_F(CommandLine, AWindowWithoutADisplayFailsAtOnce) {
#ifdef PR_HAVE_WINDOW
  // The values are copied into strings because unsetenv may invalidate what getenv returned.
  // Variables that were not set are not recorded, so they stay unset afterwards.
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    if (const char* was = std::getenv(v)) saved.emplace_back(v, was);
    unsetenv(v);
  }
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = RunProgram({"play", "--window", "--profile", (dir / "p.db").string()}, dir);
  // Restores the display before the checks, so later tests in this process see the environment
  // they would have had.
  for (const auto& [v, was] : saved) setenv(v, was.c_str(), 1);
  EXPECT_EQ(o.code, 1) << o.err;
  EXPECT_NE(o.err.find("no display"), std::string::npos) << o.err;
  // Well under RunProgram's own limit of 60 seconds, so a command that hangs until it is killed
  // fails here too.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_FALSE(fs::exists(dir / "p.db")) << "nothing was played";
#else
  GTEST_SKIP() << "built without the window";
#endif
}

// SeedProblem answers with an empty string for a good seed. 18446744073709551615 is the largest
// 64-bit unsigned number; leading zeros are accepted, while a sign, a space or an exponent is not.
TEST(Seed, EveryNumberFromZeroToTheLargestIsASeed) {
  for (const char* ok : {"0", "1", "42", "18446744073709551615", "007"}) EXPECT_EQ(pr::SeedProblem(ok), "") << ok;
  for (const char* bad : {"", "-1", "+1", " 1", "1e3", "18446744073709551616", "99999999999999999999999"})
    EXPECT_NE(pr::SeedProblem(bad), "") << bad;
}

}  // namespace
