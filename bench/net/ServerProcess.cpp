/*
 * Starts a server in a child process, learns the port it bound and stops it again. Both starters
 * share ForkPinned, which sets up the pipe, the tie to the parent's life and the core; a forked
 * server then sends its port as two raw bytes, while a spawned program's port is searched for in
 * its printed output. The port must arrive before a ServerProcess counts as ok, and a child that
 * reports none is stopped at once. StopServer also reaps the child, so each started server should
 * end there.
 */
#include "net/ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "net/LoadClients.h"

namespace pr::load {
namespace {

// Pid 0 means the caller, so this has to run in the child. The mask survives exec and passes to
// threads started later; a negative core leaves the process unpinned.
void PinProcess(int core) {
  if (core < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// Reads from `fd` until `done(text)` holds, EOF or the deadline.
std::string ReadUntil(int fd, double timeoutSeconds, const std::function<bool(const std::string&)>& done) {
  std::string text;
  const int64_t deadline = NowNs() + int64_t(timeoutSeconds * 1e9);
  while (!done(text)) {
    int64_t left = (deadline - NowNs()) / 1'000'000;
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // Waits at most 100 ms at a time, and a timeout or an interrupted poll just goes round to the
    // deadline check.
    if (poll(&p, 1, int(std::min<int64_t>(left, 100))) <= 0) continue;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    // End of file means the child has closed its end, usually by dying, so there is no point in
    // waiting out the timeout.
    if (n <= 0) break;
    text.append(buf, size_t(n));
  }
  return text;
}

}  // namespace

// Forks a child that dies with this process and runs pinned to `core`, with a pipe `fds`
// back to the parent: the child's pid, 0 in the child, -1 (and `server.error`) on failure.
static pid_t ForkPinned(ServerProcess& server, int core, int fds[2]) {
  if (pipe(fds) != 0) {
    server.error = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    server.error = std::string("fork: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; a changed parent
    // pid reveals that case.
    if (getppid() != parent) _exit(3);
    PinProcess(core);
  }
  return pid;
}

ServerProcess ForkServer(int core, double maxSeconds,
                         const std::function<int(uint16_t*, int)>& serve) {
  ServerProcess server;
  int fds[2];
  const pid_t pid = ForkPinned(server, core, fds);
  if (pid < 0) return server;
  if (pid == 0) {
    close(fds[0]);
    alarm(unsigned(maxSeconds) + 1);  // a budget it cannot outlive even if the loop hangs
    uint16_t port = 0;
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run and print twice.
    _exit(serve(&port, fds[1]));
  }
  // While the parent held a write end open, a dead child would never show up as end of file.
  close(fds[1]);
  server.pid = pid;
  std::string text = ReadUntil(fds[0], 10, [](const std::string& t) { return t.size() >= 2; });
  close(fds[0]);
  if (text.size() >= 2) {
    std::memcpy(&server.port, text.data(), 2);
  } else {
    server.error = "the server did not report its port";
    StopServer(server, 1);
  }
  return server;
}

ServerProcess SpawnServer(int core, const std::vector<std::string>& argv, double timeoutSeconds) {
  ServerProcess server;
  int fds[2];
  const pid_t pid = ForkPinned(server, core, fds);
  if (pid < 0) return server;
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);  // its log is read by the parent, not mixed into the figures
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Returns only on failure; the message then goes into the pipe and ends up in server.error.
    execv(args[0], args.data());
    std::fprintf(stderr, "exec %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  close(fds[1]);
  server.pid = pid;
  static const std::regex address(R"(127\.0\.0\.1:(\d+))");
  std::smatch m;
  std::string text = ReadUntil(fds[0], timeoutSeconds, [&](const std::string& t) {
    return std::regex_search(t, m, address);
  });
  // Keep reading the server's output so it never blocks on a full pipe.
  server.log = std::make_shared<LogTail>();
  server.log->Append(text.data(), text.size());
  // The thread owns the read end and shares the log, so it can outlive the ServerProcess. It ends
  // when the last write end closes.
  std::thread([fd = fds[0], log = server.log] {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) log->Append(buf, size_t(n));
    close(fd);
  }).detach();
  // Searched again because the matches in m point into ReadUntil's own string, which is gone by
  // now.
  if (std::regex_search(text, m, address)) {
    server.port = uint16_t(std::stoi(m[1].str()));
  } else {
    server.error = "the server printed no 127.0.0.1:<port> line in time; it printed: " + text;
    StopServer(server, 1);
  }
  return server;
}

// waitpid returns 0 while the child still runs, so it is polled every 5 ms until the deadline.
std::string StopServer(ServerProcess& server, double graceSeconds) {
  if (server.pid <= 0) return "not running";
  kill(server.pid, SIGTERM);
  int status = 0;
  const int64_t deadline = NowNs() + int64_t(graceSeconds * 1e9);
  pid_t r = 0;
  while ((r = waitpid(server.pid, &status, WNOHANG)) == 0 && NowNs() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string how;
  if (r == 0) {
    kill(server.pid, SIGKILL);
    waitpid(server.pid, &status, 0);
    how = "killed after not stopping on SIGTERM";
  } else if (WIFEXITED(status)) {
    how = "exit " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    how = std::string("signal ") + strsignal(WTERMSIG(status));
  }
  // A second call now returns "not running" and cannot signal a pid the system has given to
  // another process.
  server.pid = -1;
  return how;
}

// Ascending order, which main relies on when it takes the last one for the server; empty if the
// mask cannot be read.
std::vector<int> AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cores;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) cores.push_back(c);
  return cores;
}

}  // namespace pr::load
