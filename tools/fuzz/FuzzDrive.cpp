// The plain fuzz driver: random mutations of every target's seeds, fed to the target, for a
// number of inputs or seconds. No coverage feedback (that is libFuzzer's job in the clang
// build); it runs anywhere the tests run. A crash is reported by the sanitizers or the
// signal with the input that caused it; an input that runs past --timeout is a hang.
//
//   fuzz_drive --runs 1000000              every target, a million inputs each
//   fuzz_drive --target wire --seconds 3
//   fuzz_drive --write-seeds DIR           seed corpora for libFuzzer, DIR/<target>/
//   fuzz_drive --target core-ops --input crash-1234   one input again (PR_FUZZ_TRACE=1 to follow it)
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "FuzzTarget.h"
#include "Mutator.h"

#if defined(__SANITIZE_ADDRESS__)
#define PR_HAVE_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PR_HAVE_SANITIZER 1
#endif
#endif
#ifdef PR_HAVE_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using pr::fuzz::Bytes;
using Clock = std::chrono::steady_clock;

// The input in flight, for the reports of a crash or a hang.
const pr::fuzz::FuzzTarget* gTarget = nullptr;
const Bytes* gInput = nullptr;
std::atomic<int64_t> gStartedNs{0};  // 0: between inputs

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Only async-signal-safe calls: this runs from signal handlers and the sanitizers' death callback.
void DumpInput(const char* why) {
  char line[160];
  int n = std::snprintf(line, sizeof line, "\n== fuzz_drive: %s on target '%s', input of %zu bytes:\n", why,
                        gTarget ? gTarget->name : "?", gInput ? gInput->size() : size_t(0));
  if (n > 0) (void)!write(2, line, size_t(n));
  if (!gInput) return;
  static const char hex[] = "0123456789abcdef";
  for (size_t i = 0; i < gInput->size(); ++i) {
    char b[3] = {hex[(*gInput)[i] >> 4], hex[(*gInput)[i] & 15], (i % 32 == 31) ? '\n' : ' '};
    (void)!write(2, b, 3);
  }
  (void)!write(2, "\n", 1);
}

void OnFatalSignal(int sig) {
  DumpInput(strsignal(sig));
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnSanitizerDeath() { DumpInput("sanitizer report"); }

struct Options {
  std::string target = "all";
  uint64_t runs = 0;
  double seconds = 0;
  uint64_t seed = 1;
  size_t maxSize = 4096;
  double timeout = 10;
  std::string writeSeeds;
  std::string input;
};

int Usage(const char* why) {
  std::fprintf(stderr,
               "%s\nusage: fuzz_drive [--target NAME|all] [--runs N] [--seconds S] [--seed N]\n"
               "                  [--max-size BYTES] [--timeout S] [--write-seeds DIR] [--input FILE] [--list]\n",
               why);
  return 2;
}

struct Outcome {
  uint64_t inputs = 0;
  double slowestMs = 0;
};

Outcome Drive(const pr::fuzz::FuzzTarget& t, const Options& o) {
  gTarget = &t;
  const std::vector<Bytes> seeds = t.seeds();
  pr::fuzz::Mutator mutator(o.seed, o.maxSize);
  std::mt19937_64 pick(o.seed ^ 0x9e3779b97f4a7c15ull);
  Outcome out;
  const int64_t end = o.seconds > 0 ? NowNs() + int64_t(o.seconds * 1e9) : INT64_MAX;
  const uint64_t runs = o.runs ? o.runs : (o.seconds > 0 ? UINT64_MAX : 10000);
  // Every seed as it is first: a valid input must go through cleanly too.
  std::vector<Bytes> inputs(seeds.begin(), seeds.end());
  Bytes empty;
  for (uint64_t i = 0; i < runs; ++i) {
    if ((i & 255) == 0 && NowNs() >= end) break;
    Bytes input;
    if (i < inputs.size()) {
      input = inputs[i];
    } else if (!seeds.empty()) {
      const Bytes& a = seeds[pick() % seeds.size()];
      const Bytes& b = seeds[pick() % seeds.size()];
      input = mutator.Mutate(a, b);
    } else {
      input = mutator.Mutate(empty, empty);
    }
    gInput = &input;
    const int64_t start = NowNs();
    gStartedNs = start;
    t.run(input);
    gStartedNs = 0;
    const double ms = double(NowNs() - start) / 1e6;
    if (ms > out.slowestMs) out.slowestMs = ms;
    gInput = nullptr;
    ++out.inputs;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    try {
      if (a == "--target") o.target = value();
      else if (a == "--runs") o.runs = std::stoull(value());
      else if (a == "--seconds") o.seconds = std::stod(value());
      else if (a == "--seed") o.seed = std::stoull(value());
      else if (a == "--max-size") o.maxSize = std::stoul(value());
      else if (a == "--timeout") o.timeout = std::stod(value());
      else if (a == "--write-seeds") o.writeSeeds = value();
      else if (a == "--input") o.input = value();
      else if (a == "--list") {
        for (const auto& t : pr::fuzz::Targets()) std::printf("%s\n", t.name);
        return 0;
      } else return Usage(("unknown option " + a).c_str());
    } catch (const std::exception&) {
      return Usage(("bad value for " + a).c_str());
    }
  }
  std::vector<const pr::fuzz::FuzzTarget*> chosen;
  for (const auto& t : pr::fuzz::Targets())
    if (o.target == "all" || o.target == t.name) chosen.push_back(&t);
  if (chosen.empty()) return Usage(("no target named " + o.target).c_str());

  if (!o.writeSeeds.empty()) {
    for (const auto* t : chosen) {
      std::filesystem::path dir = std::filesystem::path(o.writeSeeds) / t->name;
      std::filesystem::create_directories(dir);
      int n = 0;
      for (const Bytes& s : t->seeds()) {
        std::ofstream f(dir / ("seed" + std::to_string(n++)), std::ios::binary);
        f.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size()));
      }
      std::printf("%s: %d seeds in %s\n", t->name, n, dir.c_str());
    }
    return 0;
  }

  if (!o.input.empty()) {
    if (chosen.size() != 1) return Usage("--input needs one --target");
    std::ifstream f(o.input, std::ios::binary);
    if (!f) return Usage(("cannot read " + o.input).c_str());
    const Bytes input((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    chosen[0]->run(input);
    std::printf("%s: %s (%zu bytes) ran through\n", chosen[0]->name, o.input.c_str(), input.size());
    return 0;
  }
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, OnFatalSignal);
#ifdef PR_HAVE_SANITIZER
  __sanitizer_set_death_callback(OnSanitizerDeath);
#else
  (void)OnSanitizerDeath;
#endif
  // A hang is one input that runs past the timeout: report it and stop the process.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    while (!done) {
      int64_t started = gStartedNs;
      if (started && double(NowNs() - started) / 1e9 > o.timeout) {
        DumpInput("hang (input ran past --timeout)");
        std::_Exit(3);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // The input budget is split evenly between the chosen targets only when given in seconds.
  Options each = o;
  if (o.seconds > 0) each.seconds = o.seconds / double(chosen.size());
  for (const auto* t : chosen) {
    const auto t0 = Clock::now();
    Outcome r = Drive(*t, each);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%-12s %10llu inputs  0 crashes  0 hangs  %.1f s  slowest input %.2f ms  (seed %llu)\n",
                t->name, static_cast<unsigned long long>(r.inputs), secs, r.slowestMs,
                static_cast<unsigned long long>(o.seed));
    std::fflush(stdout);
  }
  done = true;
  watchdog.join();
  return 0;
}
