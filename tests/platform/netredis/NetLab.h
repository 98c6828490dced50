#pragma once
// Hosts of a test's own: one network namespace per host, each joined by a veth pair to one
// bridge in a hub namespace, with addresses that exist only inside them. Nothing is added
// outside the namespaces. A host can be cut off with nftables (everything but its loopback
// dropped) and the cut lifted. The destructor stops what runs in them (the caller's
// processes are stopped first, by pid), takes the calling thread home and deletes every
// namespace, also when the test fails half-way.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/process/ChildProcess.h"

namespace pr::test {

class NetLab {
 public:
  NetLab() : tag_("prlab" + std::to_string(getpid())) {}
  ~NetLab() {
    Leave();
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) Ip({"netns", "del", *it});
  }
  NetLab(const NetLab&) = delete;
  NetLab& operator=(const NetLab&) = delete;

  // Empty when namespaces and nftables can be used here, else why not. Namespaces left by
  // an earlier run of this test that died are removed first.
  std::string Open(const std::string& subnet) {
    if (geteuid() != 0) return "network namespaces need root";
    ip_ = Find({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
    nft_ = Find({"/usr/sbin/nft", "/sbin/nft", "/usr/bin/nft"});
    if (ip_.empty()) return "'ip' (iproute2) is not installed";
    if (nft_.empty()) return "'nft' (nftables) is not installed";
    RemoveStale();
    subnet_ = subnet;
    std::string why;
    if (!Namespace("hub", why)) return "cannot make a network namespace: " + why;
    if (!Ip({"-n", Ns("hub"), "link", "add", "br0", "type", "bridge"}) ||
        !Ip({"-n", Ns("hub"), "link", "set", "br0", "up"}))
      return "cannot make a bridge in a network namespace";
    if (!Ip({"-n", Ns("hub"), "link", "add", "probe0", "type", "veth", "peer", "name", "probe1"}) ||
        !Ip({"-n", Ns("hub"), "link", "del", "probe0"}))
      return "cannot make a veth pair in a network namespace";
    if (!Run({nft_, "--version"}) || !Run({ip_, "netns", "exec", Ns("hub"), nft_, "add", "table", "inet", "probe"}))
      return "nftables cannot be used in a network namespace here";
    return {};
  }

  // A host `name` at SUBNET.`last` (a /24), reachable from every other host of the lab.
  bool Host(const std::string& name, int last, std::string& error) {
    if (!Namespace(name, error)) return false;
    const std::string ns = Ns(name), hub = Ns("hub"), side = "v" + name;
    const std::string address = Address(last);
    const bool ok = Ip({"-n", hub, "link", "add", side, "type", "veth", "peer", "name", "eth0", "netns", ns}) &&
                    Ip({"-n", hub, "link", "set", side, "master", "br0", "up"}) &&
                    Ip({"-n", ns, "addr", "add", address + "/24", "dev", "eth0"}) &&
                    Ip({"-n", ns, "link", "set", "eth0", "up"});
    if (!ok) error = "cannot link host " + name + " to the bridge";
    return ok;
  }
  std::string Address(int last) const { return subnet_ + "." + std::to_string(last); }
  std::string Ns(const std::string& name) const { return tag_ + "-" + name; }
  // What a command is run under to run on host `name`.
  std::vector<std::string> On(const std::string& name) const { return {ip_, "netns", "exec", Ns(name)}; }

  // Everything but the host's loopback is dropped, both ways; Lift takes it back.
  bool Cut(const std::string& name) {
    const std::string ns = Ns(name);
    return Nft(ns, {"add", "table", "inet", "cut"}) &&
           Nft(ns, {"add", "chain", "inet", "cut", "in", "{ type filter hook input priority -300 ; policy drop ; }"}) &&
           Nft(ns, {"add", "chain", "inet", "cut", "out", "{ type filter hook output priority -300 ; policy drop ; }"}) &&
           Nft(ns, {"add", "rule", "inet", "cut", "in", "iif", "lo", "accept"}) &&
           Nft(ns, {"add", "rule", "inet", "cut", "out", "oif", "lo", "accept"});
  }
  bool Lift(const std::string& name) { return Nft(Ns(name), {"delete", "table", "inet", "cut"}); }

  // This thread's sockets are made on host `name` from now on (until Leave).
  bool Enter(const std::string& name, std::string& error) {
    if (home_ < 0) home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int fd = ::open(("/run/netns/" + Ns(name)).c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = home_ >= 0 && fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (!ok) error = "cannot enter " + Ns(name) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return ok;
  }
  void Leave() {
    if (home_ < 0) return;
    if (setns(home_, CLONE_NEWNET) != 0) std::abort();  // a thread left elsewhere would mislead every later test
    ::close(home_);
    home_ = -1;
  }

 private:
  static std::string Find(std::initializer_list<const char*> paths) {
    for (const char* p : paths)
      if (std::filesystem::exists(p)) return p;
    return {};
  }
  // Runs a command to its end (bounded); true when it exited 0.
  static bool Run(const std::vector<std::string>& argv) {
    ChildProcess p;
    std::string error;
    if (!p.Start(argv, "/dev/null", error)) return false;
    if (!p.WaitExit(std::chrono::steady_clock::now() + std::chrono::seconds(10))) return false;
    return p.exitCode() == 0;
  }
  bool Ip(std::vector<std::string> args) {
    args.insert(args.begin(), ip_);
    return Run(args);
  }
  bool Nft(const std::string& ns, std::vector<std::string> args) {
    std::vector<std::string> argv{ip_, "netns", "exec", ns, nft_};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
  }
  bool Namespace(const std::string& name, std::string& error) {
    if (!Ip({"netns", "add", Ns(name)})) return error = "'ip netns add " + Ns(name) + "' failed", false;
    made_.push_back(Ns(name));
    if (!Ip({"-n", Ns(name), "link", "set", "lo", "up"})) return error = "no loopback in " + Ns(name), false;
    return true;
  }
  // Namespaces named after a process of this test that is gone.
  void RemoveStale() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/run/netns", ec)) {
      const std::string n = e.path().filename().string();
      if (n.rfind("prlab", 0) != 0) continue;
      const auto dash = n.find('-');
      if (dash == std::string::npos) continue;
      const std::string digits = n.substr(5, dash - 5);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = static_cast<pid_t>(std::stol(digits));
      if (kill(pid, 0) != 0 && errno == ESRCH) Ip({"netns", "del", n});
    }
  }

  std::string tag_;
  std::string ip_, nft_, subnet_;
  std::vector<std::string> made_;
  int home_ = -1;
};

}  // namespace pr::test
