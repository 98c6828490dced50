/*
 * Forwards UDP datagrams between clients and one server on the loopback address, losing some and
 * holding the rest back for a random time. Start binds the listening socket and launches a thread,
 * and Run does all the forwarding there, so its maps and queue need no lock; the other threads
 * reach it through atomics. Each datagram that arrives is either dropped or queued with a due
 * time, and the loop sends it once that time has passed. Stop ends the thread before the listening
 * socket is closed.
 */
#include "app/online/LossyRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <queue>
#include <random>
#include <vector>

namespace pr {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  return a;
}

// Port 0 lets the system choose a free port, so the real number is read back with getsockname. The
// socket does not block, which the read loop in Run relies on to know when it has emptied it.
int BoundSocket(int port, int& boundPort) {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return -1;
  sockaddr_in a = Loopback(port);
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(s);
    return -1;
  }
  boundPort = ntohs(a.sin_port);
  return s;
}

struct Pending {
  Clock::time_point due;
  std::uint64_t seq;
  int socket;
  sockaddr_in to;
  std::vector<char> bytes;
  // Reversed on purpose: with std::greater the priority queue keeps the earliest due time on top.
  // Datagrams due at the same instant leave in the order they were queued.
  bool operator>(const Pending& o) const { return due != o.due ? due > o.due : seq > o.seq; }
};

}  // namespace

LossyRelay::~LossyRelay() { Stop(); }

bool LossyRelay::Start(int serverPort, const RelaySettings& settings, std::string& error) {
  settings_ = settings;
  serverPort_ = serverPort;
  listen_ = BoundSocket(0, port_);
  if (listen_ < 0) {
    error = std::string("relay socket: ") + std::strerror(errno);
    return false;
  }
  // Cleared before the thread starts, otherwise a relay that had been stopped once would leave its
  // loop at once.
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void LossyRelay::Stop() {
  if (!thread_.joinable()) return;
  // The thread polls the listening socket until it ends, so the socket is closed only after the
  // join. A poll waits at most 10 ms, which bounds how long the flag goes unnoticed there.
  stop_ = true;
  thread_.join();
  ::close(listen_);
  listen_ = -1;
}

void LossyRelay::Run() {
  std::mt19937_64 rng(settings_.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The lower end stops at zero: 100 ms with a jitter of 50 gives 50 to 150 ms, while 20 with 50
  // gives 0 to 70.
  std::uniform_real_distribution<double> delay(std::max(0.0, settings_.delayMs - settings_.jitterMs),
                                               settings_.delayMs + settings_.jitterMs);
  const sockaddr_in server = Loopback(serverPort_);
  // One upstream socket per client address; what the server sends on it goes back to that client.
  std::map<std::uint64_t, int> upstreamOf;
  std::map<int, sockaddr_in> clientOf;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue;
  std::uint64_t seq = 0;
  std::vector<char> buf(65536);

  auto schedule = [&](int socket, const sockaddr_in& to, const char* data, std::size_t n) {
    if (cut_ || unit(rng) < settings_.loss || queue.size() >= settings_.maxQueued) {
      ++dropped_;
      return;
    }
    // Converted to whole microseconds, so fractions of a millisecond survive: 12.5 ms becomes
    // 12500.
    const auto due = Clock::now() + std::chrono::microseconds(static_cast<long long>(delay(rng) * 1000.0));
    queue.push(Pending{due, seq++, socket, to, std::vector<char>(data, data + n)});
  };

  while (!stop_) {
    const auto now = Clock::now();
    while (!queue.empty() && queue.top().due <= now) {
      const Pending& p = queue.top();
      ::sendto(p.socket, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
      ++forwarded_;
      queue.pop();
    }
    std::vector<pollfd> fds{{listen_, POLLIN, 0}};
    for (const auto& [fd, addr] : clientOf) fds.push_back({fd, POLLIN, 0});
    // Sleeps until the next datagram is due, but no longer than 10 ms so that the stop flag is
    // seen. One due in 3 ms gives a wait of 3, one due in 40 gives 10, and one already late gives
    // 0.
    int wait = 10;
    if (!queue.empty()) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(queue.top().due - Clock::now()).count();
      wait = static_cast<int>(std::max<long long>(0, std::min<long long>(wait, ms)));
    }
    if (::poll(fds.data(), fds.size(), wait) <= 0) continue;
    for (const pollfd& f : fds) {
      if (!(f.revents & POLLIN)) continue;
      // Reads until the socket is empty, when recvfrom returns -1. An empty datagram returns 0 and
      // is still passed on.
      for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(f.fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) break;
        if (f.fd == listen_) {
          // The 32-bit address sits above the 16-bit port, so two clients on the same host with
          // different ports get different keys.
          const std::uint64_t key = (std::uint64_t(from.sin_addr.s_addr) << 16) | from.sin_port;
          auto it = upstreamOf.find(key);
          if (it == upstreamOf.end()) {
            int ignored = 0;
            const int up = BoundSocket(0, ignored);
            if (up < 0) continue;
            it = upstreamOf.emplace(key, up).first;
            // The reverse entry brings the server's replies back to this client. It also puts the
            // new socket in the poll list from the next round on, and in the list to close at the
            // end.
            clientOf[up] = from;
          }
          schedule(it->second, server, buf.data(), static_cast<std::size_t>(n));
        } else {
          schedule(listen_, clientOf[f.fd], buf.data(), static_cast<std::size_t>(n));
        }
      }
    }
  }
  for (const auto& [fd, addr] : clientOf) ::close(fd);
}

}  // namespace pr
