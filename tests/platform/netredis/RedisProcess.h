#pragma once
// A redis-server of a test's own on a free port of 127.0.0.1, with nothing saved, stopped by
// its pid. Tests skip (with the reason) where redis-server is not installed. It is ready once
// the Redis answering on its port says it is this one (its process id): a port found free can
// be taken by another test's process before redis-server binds it, and then a fresh port is
// tried instead of sharing another test's Redis.
#include <hiredis/hiredis.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
  // A restart (after Stop) keeps the port.
  bool Start(std::string& error) {
    const bool anyPort = port_ == 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (anyPort) port_ = ::pr::FreeTcpPort();
      proc_ = std::make_unique<ChildProcess>();
      if (!proc_->Start({RedisServerBinary(), "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                         "--appendonly", "no", "--loglevel", "warning"},
                        "/dev/null", error))
        return false;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < until && proc_->running()) {
        if (AnswerPid() == proc_->pid()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      const bool ended = !proc_->running();
      Stop();
      if (!ended || !anyPort) break;  // it did not answer, or the port given is taken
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
  bool Ping() const { return AnswerPid() > 0; }
  // The process id of the Redis answering on the port; 0 when none answers.
  long AnswerPid() const {
    redisContext* c = redisConnectWithTimeout("127.0.0.1", port_, timeval{1, 0});
    long pid = 0;
    if (c && !c->err) {
      auto* r = static_cast<redisReply*>(redisCommand(c, "INFO server"));
      if (r && r->type == REDIS_REPLY_STRING) {
        const std::string info(r->str, r->len);
        if (const auto at = info.find("process_id:"); at != std::string::npos)
          pid = std::strtol(info.c_str() + at + 11, nullptr, 10);
      }
      if (r) freeReplyObject(r);
    }
    if (c) redisFree(c);
    return pid;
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
