// A server under load runs in a process of its own, pinned to one core, so that its CPU
// time and memory can be read from /proc without the clients' share in them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/process/ChildProcess.h"  // ProcessCpuSeconds, ProcessRssBytes

namespace pr::load {

// The last lines a spawned server printed, for the report of a failed run.
struct LogTail {
  std::mutex mutex;
  std::string text;
  void Append(const char* data, size_t n) {
    std::lock_guard lock(mutex);
    text.append(data, n);
    if (text.size() > 4096) text.erase(0, text.size() - 4096);
  }
  std::string Get() {
    std::lock_guard lock(mutex);
    return text;
  }
};

struct ServerProcess {
  pid_t pid = -1;
  std::shared_ptr<LogTail> log;
  uint16_t port = 0;
  std::string error;
  bool ok() const { return pid > 0 && port != 0; }
};

// Forks a child pinned to `core` that runs `serve(port)` after binding 127.0.0.1:0
// itself; `serve` gets a stop flag set by SIGTERM and the end of its time budget.
// The child writes its port to the parent and dies with the parent.
ServerProcess ForkServer(int core, double maxSeconds,
                         const std::function<int(uint16_t* boundPort, int reportFd)>& serve);

// Runs `argv` pinned to `core`; the child prints a line holding "127.0.0.1:<port>" on
// stdout, which is read within `timeoutSeconds`.
ServerProcess SpawnServer(int core, const std::vector<std::string>& argv, double timeoutSeconds);

// Sends SIGTERM, waits up to `graceSeconds`, then SIGKILL; returns the exit status text.
std::string StopServer(ServerProcess& server, double graceSeconds = 5);

// Cores this process may run on, in order.
std::vector<int> AllowedCores();

}  // namespace pr::load
