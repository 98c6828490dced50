/*
 * Asks a Redis server for its INFO text over a plain socket and picks the command count and CPU
 * time out of it. The reply is gathered until it is complete or time runs out, and the socket is
 * closed before the fields are looked up. Each failure returns nothing and sets the error.
 */
#include "net/RedisInfo.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include "net/LoadClients.h"

namespace pr::load {

std::optional<RedisLoad> QueryRedisLoad(const std::string& url, std::string& error) {
  static const std::regex form(R"(redis://([^:/]+):(\d+)(/\d+)?)");
  std::smatch m;
  if (!std::regex_match(url, m, form)) {
    error = "not a redis://HOST:PORT[/DB] address: " + url;
    return std::nullopt;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(m[1].str().c_str(), m[2].str().c_str(), &hints, &found) != 0 || !found) {
    error = "cannot resolve " + m[1].str();
    return std::nullopt;
  }
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  const bool connected = s >= 0 && connect(s, found->ai_addr, found->ai_addrlen) == 0;
  freeaddrinfo(found);
  if (!connected) {
    if (s >= 0) close(s);
    error = "cannot connect to " + url;
    return std::nullopt;
  }
  const char ask[] = "INFO\r\n";
  std::string reply;
  if (write(s, ask, sizeof ask - 1) == ssize_t(sizeof ask - 1)) {
    // A bulk reply: "$<length>\r\n<text>\r\n".
    const int64_t deadline = NowNs() + 1'000'000'000;
    size_t want = 0;
    while (NowNs() < deadline) {
      pollfd p{s, POLLIN, 0};
      // Waiting in 100 ms slices brings the loop back to the deadline test even when the server
      // stays silent.
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(s, buf, sizeof buf);
      if (n <= 0) break;
      reply.append(buf, size_t(n));
      const auto eol = reply.find("\r\n");
      // For "$5\r\nhello\r\n", eol is 2 and want is 2 + 2 + 5 = 9, the end of the text; the
      // closing line break is not waited for.
      if (want == 0 && eol != std::string::npos && reply[0] == '$') want = eol + 2 + std::strtoull(reply.c_str() + 1, nullptr, 10);
      if (want && reply.size() >= want) break;
    }
  }
  close(s);
  auto field = [&](const std::string& name) -> std::optional<double> {
    // The line break before the name and the colon after it keep a longer field name from
    // matching.
    const auto at = reply.find("\r\n" + name + ":");
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(reply.c_str() + at + 2 + name.size() + 1, nullptr);
  };
  const auto commands = field("total_commands_processed");
  const auto user = field("used_cpu_user"), sys = field("used_cpu_sys");
  // A reply cut short ends here too, unless it already holds all three fields.
  if (!commands || !user || !sys) {
    error = "no INFO from " + url;
    return std::nullopt;
  }
  return RedisLoad{std::uint64_t(*commands), *user + *sys};
}

}  // namespace pr::load
