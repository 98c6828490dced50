#pragma once
// A child process whose standard output is read line by line without blocking, and whose
// standard error goes to a file (or is inherited). Used by `partyrace room` to run a server
// and headless clients side by side, and by the process tests. It is stopped by its pid only.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pr {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // a child still running is killed (SIGKILL) and reaped
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] with the given arguments. `stderrPath` empty: the child shares this
  // process's standard error. False with `error` set when it cannot start.
  bool Start(const std::vector<std::string>& argv, const std::string& stderrPath, std::string& error);

  pid_t pid() const { return pid_; }
  bool running();  // reaps the child when it has ended
  // The exit code once it has ended: 128 + signal when a signal ended it.
  std::optional<int> exitCode() { running(); return exit_; }

  // Complete lines of its standard output that arrived since the last call.
  std::vector<std::string> ReadLines();
  // Every line read so far.
  const std::vector<std::string>& lines() const { return all_; }

  void Signal(int sig);
  // Waits until it has ended or the deadline passes; true when it has ended.
  bool WaitExit(std::chrono::steady_clock::time_point deadline);

 private:
  void Drain();
  pid_t pid_ = -1;
  int out_ = -1;
  friend bool WaitFor(std::vector<ChildProcess*>, const std::function<bool()>&, std::chrono::steady_clock::time_point);
  std::string partial_;
  std::vector<std::string> fresh_;
  std::vector<std::string> all_;
  std::optional<int> exit_;
};

// Waits, reading every child's output, until `done` holds or the deadline passes. It polls
// the children's pipes, so it wakes as soon as one of them writes. True when `done` held.
bool WaitFor(std::vector<ChildProcess*> children, const std::function<bool()>& done,
             std::chrono::steady_clock::time_point deadline);

// A UDP port on 127.0.0.1 that nothing is bound to right now (asked of the OS), 0 when none.
int FreeUdpPort();
// The same for TCP (a redis-server of a test's own, say).
int FreeTcpPort();

// CPU time the process has run, in seconds (from /proc/<pid>/schedstat, else /proc/<pid>/stat).
double ProcessCpuSeconds(pid_t pid);
// Resident memory in bytes (VmRSS).
std::uint64_t ProcessRssBytes(pid_t pid);
// The most it has held resident since it started (VmHWM), in bytes.
std::uint64_t ProcessPeakRssBytes(pid_t pid);

// This program, for starting copies of it.
std::string SelfExecutable();

}  // namespace pr
