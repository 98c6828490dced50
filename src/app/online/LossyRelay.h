#pragma once
// A UDP relay on 127.0.0.1 that stands between clients and a room server and makes the
// network bad on purpose: it drops a share of the datagrams and delays the others by a
// random time (so they also come out of order). Each client gets its own socket towards the
// server, so the server sees one address per client as it would without the relay.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace pr {

struct RelaySettings {
  double loss = 0.05;     // share of datagrams dropped, each way
  double delayMs = 100;   // mean one-way delay
  double jitterMs = 50;   // the delay is drawn uniformly from delay +/- jitter
  std::uint64_t seed = 1;
  std::size_t maxQueued = 200000;  // datagrams in flight; past it new ones are dropped
};

class LossyRelay {
 public:
  LossyRelay() = default;
  ~LossyRelay();
  LossyRelay(const LossyRelay&) = delete;
  LossyRelay& operator=(const LossyRelay&) = delete;

  // Relays from a free port of 127.0.0.1 to serverPort on 127.0.0.1. False with `error` set.
  bool Start(int serverPort, const RelaySettings& settings, std::string& error);
  void Stop();
  int port() const { return port_; }
  // While cut, nothing goes through either way (a dropped connection).
  void Cut(bool cut) { cut_ = cut; }

  std::uint64_t forwarded() const { return forwarded_; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  void Run();

  RelaySettings settings_;
  int serverPort_ = 0;
  int port_ = 0;
  int listen_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cut_{false};
  std::atomic<std::uint64_t> forwarded_{0};
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace pr
