#pragma once
// A redis-server of a test's own on a free port of 127.0.0.1, with nothing saved, stopped by
// its pid. Tests skip (with the reason) where redis-server is not installed.
#include <hiredis/hiredis.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/process/ChildProcess.h"

namespace pr::test {

inline std::string RedisServerBinary() {
  for (const char* p : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"})
    if (std::filesystem::exists(p)) return p;
  return {};
}

class RedisProcess {
 public:
  bool Start(std::string& error) {
    if (port_ == 0) port_ = ::pr::FreeTcpPort();
    proc_ = std::make_unique<ChildProcess>();
    if (!proc_->Start({RedisServerBinary(), "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                       "--appendonly", "no", "--loglevel", "warning"},
                      "/dev/null", error))
      return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      if (Ping()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error = "redis-server did not answer on port " + std::to_string(port_);
    return false;
  }
  void Stop() {
    if (!proc_) return;
    proc_->Signal(SIGKILL);
    proc_->WaitExit(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    proc_.reset();
  }
  ~RedisProcess() { Stop(); }
  bool Ping() const {
    redisContext* c = redisConnect("127.0.0.1", port_);
    bool ok = false;
    if (c && !c->err) {
      auto* r = static_cast<redisReply*>(redisCommand(c, "PING"));
      ok = r && r->type == REDIS_REPLY_STATUS;
      if (r) freeReplyObject(r);
    }
    if (c) redisFree(c);
    return ok;
  }
  int port() const { return port_; }
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  std::unique_ptr<ChildProcess> proc_;
};

}  // namespace pr::test

// Skips the test where there is no redis-server; otherwise `redis` is running.
#define PR_START_REDIS(redis)                                                                   \
  if (::pr::test::RedisServerBinary().empty()) GTEST_SKIP() << "redis-server is not installed"; \
  {                                                                                             \
    std::string redisError;                                                                     \
    ASSERT_TRUE((redis).Start(redisError)) << redisError;                                       \
  }
