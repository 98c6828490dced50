/*
 * Starts programs as child processes, gathers their standard output as lines, and reads process
 * figures from /proc. Output goes from a non-blocking pipe into a buffer for the unfinished line,
 * and from there into two lists: one handed out once and one kept whole. There is no thread behind
 * this: output is read and an ended child is reaped only when the caller asks or waits. The first
 * successful reaping fixes the exit code, and after that the pid is no longer signalled, as the
 * system may give it to another process.
 */
#include "app/process/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace pr {

ChildProcess::~ChildProcess() {
  // The check reaps a child that has already ended, so the kill reaches only one that still holds
  // this pid. The blocking wait after it leaves no zombie.
  if (pid_ > 0 && running()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (out_ >= 0) ::close(out_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& stderrPath, std::string& error) {
  if (argv.empty()) {
    error = "nothing to start";
    return false;
  }
  int pipeFd[2];
  // Close-on-exec keeps the pipe out of other children; a stray copy of the write end would hold
  // back the end of output. dup2 in the child gives a descriptor without that flag.
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  int errFd = -1;
  if (!stderrPath.empty()) {
    errFd = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (errFd < 0) {
      error = "cannot open '" + stderrPath + "': " + std::strerror(errno);
      ::close(pipeFd[0]);
      ::close(pipeFd[1]);
      return false;
    }
  }
  // Built before the fork, so the child has no memory to allocate between fork and exec. The
  // pointers borrow from argv, and execv needs the closing null.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    if (errFd >= 0) ::close(errFd);
    return false;
  }
  if (pid == 0) {
    ::dup2(pipeFd[1], STDOUT_FILENO);
    if (errFd >= 0) ::dup2(errFd, STDERR_FILENO);
    ::execv(args[0], args.data());
    // Reached only when execv failed. The caller's Start() has then already succeeded, and the
    // failure shows as exit code 127.
    const char msg[] = "cannot start the program\n";
    ssize_t ignored = ::write(STDERR_FILENO, msg, sizeof msg - 1);
    (void)ignored;
    ::_exit(127);
  }
  ::close(pipeFd[1]);
  if (errFd >= 0) ::close(errFd);
  ::fcntl(pipeFd[0], F_SETFL, ::fcntl(pipeFd[0], F_GETFL) | O_NONBLOCK);
  out_ = pipeFd[0];
  pid_ = pid;
  return true;
}

bool ChildProcess::running() {
  // Once the exit is known, waitpid is not called again, since the child is reaped and its pid may
  // be reused.
  if (pid_ <= 0 || exit_) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) {
    // A child ended by SIGKILL, signal 9, gives 137.
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  } else {
    // waitpid itself failed, so the real status cannot be had; -1 marks the child as ended all the
    // same.
    exit_ = -1;
  }
  return false;
}

void ChildProcess::Drain() {
  if (out_ < 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n > 0) {
      partial_.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) {  // the child closed its output
      ::close(out_);
      out_ = -1;
      // A last line without a newline would otherwise stay in the buffer for good.
      if (!partial_.empty()) partial_ += '\n';
    }
    break;
  }
  // With "a\nb\nc" in the buffer, a and b become lines and c waits for the rest of its line.
  std::size_t start = 0;
  for (std::size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1) {
    fresh_.push_back(partial_.substr(start, nl - start));
    all_.push_back(fresh_.back());
  }
  partial_.erase(0, start);
}

std::vector<std::string> ChildProcess::ReadLines() {
  Drain();
  std::vector<std::string> out;
  out.swap(fresh_);
  return out;
}

void ChildProcess::Signal(int sig) {
  if (pid_ > 0 && running()) ::kill(pid_, sig);
}

bool ChildProcess::WaitExit(std::chrono::steady_clock::time_point deadline) {
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Reading while waiting matters: a child blocked on a full pipe would never get to its end.
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Picks up what the child wrote between the last read and its exit.
  Drain();
  return true;
}

bool WaitFor(std::vector<ChildProcess*> children, const std::function<bool()>& done,
             std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Output is read and exits are noted before the condition is tested, so it sees the current
    // state and gets one test even when the deadline has already passed.
    for (ChildProcess* c : children) c->Drain(), c->running();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::vector<pollfd> fds;
    for (ChildProcess* c : children)
      if (c->out_ >= 0) fds.push_back({c->out_, POLLIN, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // Short waits: a child that ends without writing is noticed by the reaping above.
    const int wait = static_cast<int>(std::min<long long>(left, 50));
    if (fds.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    else
      ::poll(fds.data(), fds.size(), wait);
  }
}

namespace {
int FreePort(int type) {
  const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one, which getsockname then tells. Any failure leaves the
  // result at 0.
  a.sin_port = 0;
  int port = 0;
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}
}  // namespace

int FreeUdpPort() { return FreePort(SOCK_DGRAM); }
int FreeTcpPort() { return FreePort(SOCK_STREAM); }

std::string SelfExecutable() {
  std::error_code ec;
  const auto p = std::filesystem::canonical("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

double ProcessCpuSeconds(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  std::uint64_t ns = 0;
  if (sched >> ns) return double(ns) / 1e9;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may itself hold spaces or a closing parenthesis, so
  // fields are counted from the last one.
  auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  std::uint64_t utime = 0, stime = 0;
  // The text after the name begins with field 3; fields 14 and 15 are user and system time in
  // clock ticks. At 100 ticks a second, 250 and 50 make 3 seconds.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

namespace {
// A size in kB from /proc/<pid>/status ("VmRSS:", "VmHWM:"), in bytes; 0 when not there.
std::uint64_t StatusBytes(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      std::uint64_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
    // Skips the rest of the line, so that the next word read is a field name again.
    status.ignore(4096, '\n');
  }
  return 0;
}
}  // namespace

std::uint64_t ProcessRssBytes(pid_t pid) { return StatusBytes(pid, "VmRSS:"); }
std::uint64_t ProcessPeakRssBytes(pid_t pid) { return StatusBytes(pid, "VmHWM:"); }

}  // namespace pr
