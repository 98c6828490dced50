/*
 * Puts the calling process into a private network namespace with loopback up, and formats the CPU
 * mask that steers receive work there. The steps build on each other: the sysfs mounted after the
 * namespace change is the one through which the mask is later written. A failure returns at once
 * and leaves the earlier steps in force.
 */
#include "net/OwnNetwork.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace pr::load {

std::string CpuMaskText(const std::vector<int>& cores) {
  std::vector<unsigned> words;
  for (int c : cores) {
    if (c < 0) continue;
    // Core 35 sets bit 3 of word 1. The highest word prints first and unpadded, the lower ones as
    // eight digits, giving "8,00000000".
    const auto w = static_cast<size_t>(c / 32);
    if (words.size() <= w) words.resize(w + 1, 0);
    words[w] |= 1u << (c % 32);
  }
  if (words.empty()) return "0";
  std::string text;
  for (size_t i = words.size(); i-- > 0;) {
    char b[16];
    std::snprintf(b, sizeof b, i + 1 == words.size() ? "%x" : "%08x", words[i]);
    text += b;
    if (i > 0) text += ",";
  }
  return text;
}

bool EnterOwnNetwork(const std::vector<int>& rpsCores, std::string& error) {
  auto fail = [&](const std::string& what) {
    error = what + ": " + std::strerror(errno);
    return false;
  };
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
    return fail("cannot make a network namespace (it needs root)");
  // Mounts made from here on stay in this namespace; /sys then shows the new network's devices.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail("cannot make the mounts private");
  if (mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) return fail("cannot mount sysfs for the new namespace");
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return fail("socket");
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = ioctl(s, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &ifr) == 0);
  // close may overwrite errno, which fail() turns into the error text.
  const int saved = errno;
  close(s);
  errno = saved;
  if (!up) return fail("cannot bring up lo in the new namespace");
  if (!rpsCores.empty()) {
    std::ofstream rps("/sys/class/net/lo/queues/rx-0/rps_cpus");
    // The flush hands the buffered text to the kernel now, so a rejected mask shows in the stream
    // state tested next.
    rps << CpuMaskText(rpsCores) << std::flush;
    if (!rps) return fail("cannot set RPS on lo (/sys/class/net/lo/queues/rx-0/rps_cpus)");
  }
  return true;
}

}  // namespace pr::load
