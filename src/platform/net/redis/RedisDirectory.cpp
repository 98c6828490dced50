/*
 * Shares one list of rooms between server processes through Redis and settles which server holds a
 * room name. Calls from the core change the maps in RedisDirectory and Post jobs to a Link, whose
 * own thread talks to Redis; results, log lines and other servers' changes come back as queued
 * answers that run inside Poll, so the owner must keep calling it. Redis holds the name claims, a
 * lease and registration per server, and each server's published rooms. Channel messages carry
 * changes at once, and a periodic snapshot makes up for missed ones.
 */
#include "platform/net/redis/RedisDirectory.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace pr::server {

namespace {

using Clock = std::chrono::steady_clock;

// A name claim: 1 and the room's order when it is ours now, 2 when it was ours already, or
// 0 with the live holder's id and registration. A claim whose holder's lease has run out is
// free again.
constexpr const char* kClaimScript = R"(
local cur = redis.call('HGET', KEYS[1], ARGV[1])
local me = ARGV[2] .. '/' .. ARGV[3]
if cur == me then return {2} end
if cur then
  local sid, inc = string.match(cur, '^(.*)/([^/]*)$')
  if sid and redis.call('GET', ARGV[4] .. sid) == inc then
    return {0, sid, redis.call('HGET', KEYS[3], sid) or ''}
  end
end
redis.call('HSET', KEYS[1], ARGV[1], me)
return {1, redis.call('INCR', KEYS[2])})";

// Lets go of the names given that are still this incarnation's.
constexpr const char* kReleaseScript = R"(
local me = ARGV[1]
for i = 2, #ARGV do
  if redis.call('HGET', KEYS[1], ARGV[i]) == me then redis.call('HDEL', KEYS[1], ARGV[i]) end
end
return 0)";

// Takes or renews the lease of a server id: 1 renewed, 2 taken afresh (none was there, or it
// had run out), 0 when a live server of another incarnation has it.
constexpr const char* kLeaseScript = R"(
local cur = redis.call('GET', KEYS[1])
if cur and cur ~= ARGV[1] then return 0 end
redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
redis.call('HSET', KEYS[2], ARGV[3], ARGV[1] .. ' ' .. ARGV[4])
if cur then return 1 end
return 2)";

// Forgets a server's registration if it is still the incarnation given (and its lease with it).
constexpr const char* kForgetScript = R"(
local reg = redis.call('HGET', KEYS[1], ARGV[1])
if reg and string.sub(reg, 1, #ARGV[2] + 1) == ARGV[2] .. ' ' then redis.call('HDEL', KEYS[1], ARGV[1]) end
if redis.call('GET', KEYS[2]) == ARGV[2] then redis.call('DEL', KEYS[2]) end
return 0)";

// A seat reservation is taken once, for the room it was made for.
constexpr const char* kRedeemScript = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) return 1 end
return 0)";

// The allowed characters leave out '/', space and newline, which separate the parts of claims,
// registrations and channel messages. Only a prefix may hold ':' (`colon` true).
bool IdText(const std::string& s, bool colon) {
  if (s.empty() || s.size() > 64) return false;
  for (char ch : s)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_' || ch == '-' || (colon && ch == ':')))
      return false;
  return true;
}

// 32 digits is what RandomHex(16) produces; upper case is refused because that function never
// writes it.
bool HexToken(const std::string& s) {
  if (s.size() != 32) return false;
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  return true;
}

// Each 32-bit draw yields up to 8 digits, lowest four bits first. The size test cuts the last draw
// short: 5 bytes take 8 digits from the first draw and 2 from the second.
std::string RandomHex(std::size_t bytes) {
  static thread_local std::random_device rd;
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes; i += 4) {
    std::uint32_t v = rd();
    for (int k = 0; k < 8 && out.size() < 2 * bytes; ++k, v >>= 4) out.push_back(digits[v & 15]);
  }
  return out;
}

// A room's published fields: "players max open visible order draining"; false when malformed.
// A server of before draining wrote the first five only, and reads the five it knows.
std::string EncodeRoom(const RoomInfo& i, std::uint64_t order, bool draining) {
  // Three players of eight, open, visible, order 42 and not draining give "3 8 1 1 42 0". The name
  // is not in it: it travels as the hash field or at the end of the message.
  return std::to_string(i.playerCount) + " " + std::to_string(i.maxPlayers) + " " + (i.isOpen ? "1" : "0") + " " +
         (i.isVisible ? "1" : "0") + " " + std::to_string(order) + " " + (draining ? "1" : "0");
}
bool DecodeRoom(const std::string& text, DirectoryEntry& e) {
  RoomInfo& i = e.info;
  int players = 0, max = 0, open = 0, visible = 0, draining = 0;
  unsigned long long o = 0;
  // The result counts the fields converted; with five, `draining` keeps its 0.
  const int n = std::sscanf(text.c_str(), "%d %d %d %d %llu %d", &players, &max, &open, &visible, &o, &draining);
  if (n != 5 && n != 6) return false;
  // Checked before the cast to eight bits, where 256 would turn into 0. `e` is still untouched
  // when this returns false.
  if (players < 0 || max < 0 || max > 255) return false;
  i.playerCount = players;
  i.maxPlayers = static_cast<std::uint8_t>(max);
  i.isOpen = open != 0;
  i.isVisible = visible != 0;
  // Worked out here rather than sent; IsListed judges `i`, so the fields above must be set first.
  i.removedFromList = !IsListed(i);
  e.order = o;
  e.draining = draining != 0;
  return true;
}

// Order and draining are not compared, so a change in those alone reaches the stored entry in
// Upsert but does not call the listener.
bool SameListing(const RoomInfo& a, const RoomInfo& b) {
  return a.playerCount == b.playerCount && a.maxPlayers == b.maxPlayers && a.isOpen == b.isOpen &&
         a.isVisible == b.isVisible;
}

struct ReplyFree {
  void operator()(redisReply* r) const {
    if (r) freeReplyObject(r);
  }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// A null reply, a nil, an integer or an error all give empty text, so callers can compare the
// result without looking at the type first.
std::string Str(const redisReply* r) {
  return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) ? std::string(r->str, r->len)
                                                                               : std::string();
}

// A command for hiredis as an argument vector: every argument with its own length, so any
// bytes in it are data.
struct Argv {
  // These point into the strings given to the constructor and own nothing: that vector must
  // outlive the call to Run or Append.
  std::vector<const char*> ptrs;
  std::vector<std::size_t> lens;
  explicit Argv(const std::vector<std::string>& args) {
    for (const auto& a : args) ptrs.push_back(a.data()), lens.push_back(a.size());
  }
  redisReply* Run(redisContext* c) {
    return static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(ptrs.size()), ptrs.data(), lens.data()));
  }
  // Only puts the command in the context's output buffer; it is sent when a reply is asked for.
  void Append(redisContext* c) {
    redisAppendCommandArgv(c, static_cast<int>(ptrs.size()), ptrs.data(), lens.data());
  }
};

// The whole of `text` as a number in [min, max].
bool WholeNumber(const std::string& text, int min, int max, int& out) {
  // Trailing characters, a leading '+', an empty text and a value too big for an int all fail, and
  // `out` is then left as it was.
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || v < min || v > max) return false;
  out = v;
  return true;
}

}  // namespace

bool ParseRedisUrl(const std::string& url, RedisUrl& out, std::string& error) {
  const std::string scheme = "redis://";
  if (url.rfind(scheme, 0) != 0) {
    error = "'" + url + "' is not a Redis URL (redis://HOST:PORT[/DB])";
    return false;
  }
  std::string rest = url.substr(scheme.size());
  RedisUrl u;
  if (const auto slash = rest.find('/'); slash != std::string::npos) {
    const std::string db = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
    if (!WholeNumber(db, 0, 15, u.db)) {
      error = "'" + url + "': '" + db + "' is not a database number (0 to 15)";
      return false;
    }
  }
  if (const auto colon = rest.rfind(':'); colon != std::string::npos) {
    const std::string port = rest.substr(colon + 1);
    rest = rest.substr(0, colon);
    if (!WholeNumber(port, 1, 65535, u.port)) {
      error = "'" + url + "': '" + port + "' is not a port (1 to 65535)";
      return false;
    }
  }
  // Credentials are refused, not ignored: "user:pw@cache:6380" reaches this point as
  // "user:pw@cache".
  if (rest.empty() || rest.find('@') != std::string::npos) {
    error = "'" + url + "' names no host (redis://HOST:PORT[/DB])";
    return false;
  }
  u.host = rest;
  out = u;
  return true;
}

// --- the Redis side, on its own thread --------------------------------------------------------

struct RedisDirectory::Link {
  // What a registration says of another server. The incarnation tells one run of a server id from
  // the next.
  struct Peer {
    std::string incarnation;
    std::string address;
  };

  // The link thread only hands this pointer to answers; it is followed when they run in Poll, so
  // the directory's maps need no lock.
  RedisDirectory* dir = nullptr;
  RedisDirectorySettings s;
  RedisUrl url;
  // Drawn once per Link and kept over reconnects, so after an outage the claim script still
  // recognises this server's names as its own, while a restarted process counts as another holder.
  std::string incarnation = RandomHex(8);
  // Two connections, because one that has subscribed cannot carry ordinary commands as well: `cmd`
  // runs those, `sub` only listens.
  redisContext* cmd = nullptr;
  redisContext* sub = nullptr;
  bool up = false;
  bool everUp = false;
  std::map<std::string, Peer> peers;  // the other live servers
  // Rooms this server holds whose names another server claimed while this one was away: never
  // written or published, or they would stand in for the other's room of that name.
  std::set<std::string> lost;
  // Due times for Loop. `nextRetry` starts at the clock's epoch, so the first attempt after a loss
  // does not wait.
  Clock::time_point nextLease, nextCheck, nextResync, nextRetry;

  std::thread thread;
  // Guards `jobs`, `answers` and `stop`. The rest of the link belongs to its thread while that
  // runs; Open touches it before the start and the destructor after the join.
  std::mutex mutex;
  std::deque<std::function<void(Link*)>> jobs;
  std::deque<std::function<void()>> answers;
  bool stop = false;
  // An eventfd that ends Loop's wait early when a job is posted or a stop is asked for.
  int wake = -1;

  std::string Key(const std::string& k) const { return s.prefix + ":" + k; }
  // Channels are shared by all databases of a Redis, keys are not: a deployment on another
  // database has a channel of its own (database 0 keeps the plain name).
  std::string Channel() const { return url.db == 0 ? Key("events") : Key("events:db" + std::to_string(url.db)); }
  // 85% of the configured lease. With 10 seconds the key lives 8500 ms, is renewed every 2500 ms,
  // and the others look every 1000 ms, so a dead server is noticed after about 9.5 seconds at the
  // latest.
  long long LeaseMs() const { return static_cast<long long>(s.leaseSeconds * 850); }

  // Answers run in the order they were queued, and on the thread that calls Poll.
  void Answer(std::function<void()> f) {
    std::lock_guard lock(mutex);
    answers.push_back(std::move(f));
  }
  void Say(std::string line) {
    Answer([d = dir, line = std::move(line)] { d->Log(line); });
  }

  // Null means there is no link, or it failed during this call. An error reply is logged but still
  // returned, so callers must check the reply's type.
  Reply Run(const std::vector<std::string>& args) {
    if (!cmd) return nullptr;
    redisReply* r = Argv(args).Run(cmd);
    if (!r) {
      // The message is copied into Lost's string parameter before Lost frees the context that
      // holds it.
      Lost(cmd->errstr);
      return nullptr;
    }
    if (r->type == REDIS_REPLY_ERROR) Say("room directory: Redis answered: " + std::string(r->str, r->len));
    return Reply(r);
  }
  // Several commands in one round trip; the replies in order (empty when the link went down).
  std::vector<Reply> Pipeline(const std::vector<std::vector<std::string>>& commands) {
    std::vector<Reply> out;
    if (!cmd) return out;
    // All commands are buffered first and then leave together with the first redisGetReply.
    // Replies must be read one per command, or the next command on this connection would get a
    // stale one.
    for (const auto& args : commands) Argv(args).Append(cmd);
    for (std::size_t i = 0; i < commands.size(); ++i) {
      void* r = nullptr;
      if (redisGetReply(cmd, &r) != REDIS_OK) {
        Lost(cmd->errstr);
        out.clear();
        return out;
      }
      out.emplace_back(static_cast<redisReply*>(r));
    }
    return out;
  }
  Reply Eval(const char* script, std::vector<std::string> keys, std::vector<std::string> args) {
    // The key count tells Redis where KEYS ends and ARGV begins: with two keys, the arguments
    // after the second one are ARGV.
    std::vector<std::string> argv{"EVAL", script, std::to_string(keys.size())};
    argv.insert(argv.end(), keys.begin(), keys.end());
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
  }

  // Can be called repeatedly, as the pointers are cleared; a null `cmd` is also what makes Run and
  // Pipeline give up.
  void Close() {
    if (cmd) redisFree(cmd);
    if (sub) redisFree(sub);
    cmd = sub = nullptr;
  }
  void Lost(const std::string& why) {
    Close();
    // Says nothing when the link was not up, so repeated failed attempts to reconnect do not fill
    // the log.
    if (!up) return;
    up = false;
    peers.clear();
    Say("room directory: lost Redis at " + s.url + " (" + why +
        "); this server keeps its rooms, lists only them and makes no new ones until Redis is back");
    // Queued after the log line; on the directory's side it stops new claims and removes the other
    // servers' rooms.
    Answer([d = dir] { d->Lost(); });
  }

  // Both connections and the registration; false with `error`.
  bool Connect(std::string& error) {
    Close();
    // Together with the I/O timeout this bounds how long a Redis that hangs can hold up the
    // calling thread: Open's caller at first, the link thread later.
    const timeval connectTimeout{1, 0};
    const timeval ioTimeout{2, 0};
    for (redisContext** c : {&cmd, &sub}) {
      *c = redisConnectWithTimeout(url.host.c_str(), url.port, connectTimeout);
      // hiredis returns null only when it cannot allocate; other failures come as a context with
      // `err` set.
      if (!*c || (*c)->err) {
        error = "cannot reach the room directory at " + s.url + ": " + (*c ? (*c)->errstr : "out of memory");
        Close();
        return false;
      }
      redisSetTimeout(*c, ioTimeout);
    }
    // Used instead of Run because the link is not up yet: a failure has to reach the caller
    // through `error`, not through Lost.
    auto command = [&](redisContext* c, std::vector<std::string> args) -> bool {
      Reply r(Argv(args).Run(c));
      if (!r || r->type == REDIS_REPLY_ERROR) {
        error = "the room directory at " + s.url + " refused '" + args.front() + "': " +
                (r ? std::string(r->str, r->len) : std::string(c->errstr));
        return false;
      }
      // The one script sent through here is the lease script, whose 0 means that another
      // incarnation holds a live lease on this id.
      if (args.front() == "EVAL" && r->type == REDIS_REPLY_INTEGER && r->integer == 0) {
        error = "server id '" + s.serverId + "' is held by a live server of the room directory at " + s.url;
        return false;
      }
      return true;
    };
    // The order matters. The database is chosen before any key is touched; the lease is won before
    // the DEL, which would otherwise wipe the rooms of a live server with this id; and the
    // subscription stands before the snapshot is read, so a change made in between still arrives
    // as a message. Only `cmd` selects a database, since channels do not depend on one.
    if ((url.db != 0 && !command(cmd, {"SELECT", std::to_string(url.db)})) ||
        !command(cmd, {"EVAL", kLeaseScript, "2", Key("lease:" + s.serverId), Key("servers"), incarnation,
                       std::to_string(LeaseMs()), s.serverId, s.publicAddress}) ||
        !command(cmd, {"DEL", Key("rooms:" + s.serverId)}) || !command(sub, {"SUBSCRIBE", Channel()})) {
      Close();
      return false;
    }
    // Set before the calls below, so that a failure in them goes through Lost in full.
    up = true;
    Run({"PUBLISH", Channel(), "h\n" + s.serverId + "\n" + incarnation + " " + s.publicAddress});
    const auto now = Clock::now();
    nextLease = now + std::chrono::milliseconds(static_cast<long long>(s.leaseSeconds * 250));
    nextCheck = now;
    Snapshot();
    // Only for a reconnect: the DEL above emptied the published rooms, and Back writes them again.
    if (everUp) Answer([d = dir] { d->Back(); });
    everUp = true;
    // Not simply true, since the publish or the snapshot may have lost the link again.
    return up;
  }

  // A registration is "INCARNATION ADDRESS", cut at the first space. The empty text that Str gives
  // for a missing field yields no peer.
  std::optional<Peer> PeerFrom(const std::string& registration) {
    const auto space = registration.find(' ');
    if (space == std::string::npos) return std::nullopt;
    return Peer{registration.substr(0, space), registration.substr(space + 1)};
  }

  // Every live server's rooms, read again.
  void Snapshot() {
    // Set before anything can fail, so a snapshot that gives up halfway is retried after a full
    // interval, not on each turn of the loop.
    nextResync = Clock::now() + std::chrono::milliseconds(static_cast<long long>(s.resyncSeconds * 1000));
    Reply servers = Run({"HGETALL", Key("servers")});
    if (!servers || servers->type != REDIS_REPLY_ARRAY) return;
    std::map<std::string, Peer> registered;
    // HGETALL answers with one flat array: field, value, field, value.
    for (std::size_t i = 0; i + 1 < servers->elements; i += 2) {
      const std::string sid = Str(servers->element[i]);
      if (sid == s.serverId) continue;
      if (auto p = PeerFrom(Str(servers->element[i + 1]))) registered[sid] = *p;
    }
    std::map<std::string, Peer> live = LiveOf(registered);
    std::map<std::string, DirectoryEntry> rooms;
    for (const auto& [sid, peer] : live) {
      Reply r = Run({"HGETALL", Key("rooms:" + sid)});
      // The link went down: a partial list must not replace the directory's, where it would look
      // as if rooms had closed.
      if (!r) return;
      if (r->type != REDIS_REPLY_ARRAY) continue;
      for (std::size_t i = 0; i + 1 < r->elements; i += 2) {
        DirectoryEntry e;
        e.info.name = Str(r->element[i]);
        if (!DecodeRoom(Str(r->element[i + 1]), e)) continue;
        e.location = sid;
        e.address = peer.address;
        // If two servers publish the same name, the later one in server id order stands.
        rooms[e.info.name] = e;
      }
    }
    peers = live;
    Answer([d = dir, rooms = std::move(rooms)]() mutable { d->ReplaceOthers(std::move(rooms)); });
  }

  // The servers of `known` whose lease is still their incarnation's.
  std::map<std::string, Peer> LiveOf(const std::map<std::string, Peer>& known) {
    std::map<std::string, Peer> live;
    if (known.empty()) return live;
    // MGET answers in the order of its keys, which is the map's order, so `i` below has to advance
    // for dead servers too.
    std::vector<std::string> args{"MGET"};
    for (const auto& [sid, p] : known) args.push_back(Key("lease:" + sid));
    Reply r = Run(args);
    if (!r || r->type != REDIS_REPLY_ARRAY) return known;  // cannot tell now: keep them
    std::size_t i = 0;
    for (const auto& [sid, p] : known) {
      // A lease that ran out reads as empty text and a restarted server's lease holds a new
      // incarnation; neither matches.
      if (i < r->elements && Str(r->element[i]) == p.incarnation) live[sid] = p;
      ++i;
    }
    return live;
  }

  void RenewLease() {
    Reply r = Eval(kLeaseScript, {Key("lease:" + s.serverId), Key("servers")},
                   {incarnation, std::to_string(LeaseMs()), s.serverId, s.publicAddress});
    if (r && r->type == REDIS_REPLY_INTEGER && r->integer == 0)
      Say("room directory: server id '" + s.serverId + "' was taken by another server while this one was away");
    if (r && r->type == REDIS_REPLY_INTEGER && r->integer == 2) {
      // Stalled past the lease with Redis still connected: the others have dropped this
      // server and its rooms, so it says hello and publishes them again.
      Say("room directory: this server's lease had run out (it or Redis stalled); its rooms are published again");
      Run({"PUBLISH", Channel(), "h\n" + s.serverId + "\n" + incarnation + " " + s.publicAddress});
      Answer([d = dir] { d->Republish(); });
    }
    // The published rooms outlive the lease by one more length (17 s for a 10 s setting), then
    // vanish by themselves if the server never returns. Each renewal pushes that back.
    Run({"PEXPIRE", Key("rooms:" + s.serverId), std::to_string(2 * LeaseMs())});
  }

  void CheckPeers() {
    const std::map<std::string, Peer> live = LiveOf(peers);
    for (const auto& [sid, p] : peers) {
      if (live.count(sid)) continue;
      Say("room directory: server '" + sid + "' (" + p.address + ") let its lease run out; its rooms are gone");
      // The script compares the incarnation, so a server that has restarted meanwhile keeps its
      // new registration and lease.
      Eval(kForgetScript, {Key("servers"), Key("lease:" + sid)}, {sid, p.incarnation});
      Answer([d = dir, sid = sid] { d->DropServer(sid); });
    }
    if (up) peers = live;
  }

  // One message of the channel: "KIND\nSERVER\n..." (the room name, if any, comes last).
  void OnEvent(const std::string& text) {
    // For "u\ns2\n3 8 1 1 42 0\nlobby" the kind is "u", the server "s2", and the rest splits once
    // more into the fields and "lobby". Only the first newlines count, so a room name may itself
    // contain one.
    const auto a = text.find('\n');
    if (a == std::string::npos) return;
    const auto b = text.find('\n', a + 1);
    const std::string kind = text.substr(0, a);
    const std::string sid = text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    const std::string rest = b == std::string::npos ? std::string() : text.substr(b + 1);
    // This server is subscribed to the channel it publishes on, so its own messages come back.
    if (sid == s.serverId) return;
    if (kind == "h") {
      auto p = PeerFrom(rest);
      if (!p) return;
      // A hello with the same incarnation comes from a server that reconnected or renewed a lapsed
      // lease; its rooms are kept.
      auto it = peers.find(sid);
      if (it != peers.end() && it->second.incarnation != p->incarnation)
        Answer([d = dir, sid] { d->DropServer(sid); });  // restarted: what it had is gone
      peers[sid] = *p;
    } else if (kind == "g") {
      peers.erase(sid);
      Answer([d = dir, sid] { d->DropServer(sid); });
    } else if (kind == "r") {
      // Looked up inside the answer because the room map belongs to the other thread. The location
      // check protects a name that another server has taken over before this message was handled.
      Answer([d = dir, name = rest, sid] {
        auto e = d->Find(name);
        if (e && e->location == sid) d->Drop(name);
      });
    } else if (kind == "u") {
      const auto c = rest.find('\n');
      if (c == std::string::npos) return;
      DirectoryEntry e;
      e.info.name = rest.substr(c + 1);
      if (!DecodeRoom(rest.substr(0, c), e)) return;
      auto it = peers.find(sid);
      if (it == peers.end()) {
        // A server not seen yet: its registration says where it is.
        Reply r = Run({"HGET", Key("servers"), sid});
        auto p = PeerFrom(Str(r.get()));
        if (!p) return;
        it = peers.emplace(sid, *p).first;
      }
      e.location = sid;
      e.address = it->second.address;
      Answer([d = dir, e] { d->Upsert(e); });
    }
  }

  void ReadEvents() {
    if (redisBufferRead(sub) != REDIS_OK) return Lost(sub->errstr);
    for (;;) {
      void* raw = nullptr;
      if (redisGetReplyFromReader(sub, &raw) != REDIS_OK) return Lost(sub->errstr);
      // No complete message is left; a partial one stays in hiredis's reader until more bytes
      // arrive.
      if (!raw) return;
      Reply r(static_cast<redisReply*>(raw));
      // A published message is an array of "message", the channel and the payload.
      if (r->type == REDIS_REPLY_ARRAY && r->elements == 3 && Str(r->element[0]) == "message")
        OnEvent(Str(r->element[2]));
    }
  }

  void Loop() {
    while (true) {
      std::deque<std::function<void(Link*)>> todo;
      {
        std::lock_guard lock(mutex);
        // Takes the whole queue at once, so jobs run without the lock and Post never waits for
        // Redis.
        todo.swap(jobs);
        // Stops only when the queue is empty too, so the goodbye job that the destructor posts
        // before setting `stop` still runs.
        if (stop && todo.empty()) break;
      }
      for (auto& job : todo) job(this);
      const auto now = Clock::now();
      if (!up && now >= nextRetry) {
        // Counted from the start of the attempt; jobs are run between attempts, and see `up` as
        // false.
        nextRetry = now + std::chrono::milliseconds(500);
        std::string error;
        Connect(error);
      }
      if (up && now >= nextLease) {
        nextLease = now + std::chrono::milliseconds(static_cast<long long>(s.leaseSeconds * 250));
        RenewLease();
      }
      if (up && now >= nextCheck) {
        nextCheck = now + std::chrono::milliseconds(static_cast<long long>(s.leaseSeconds * 100));
        CheckPeers();
      }
      if (up && now >= nextResync) Snapshot();
      // poll skips a descriptor of -1, so without a link only the wake descriptor is watched.
      pollfd fds[2] = {{wake, POLLIN, 0}, {up && sub ? sub->fd : -1, POLLIN, 0}};
      // The 50 ms limit is how late a due renewal, check or retry can be noticed when nothing else
      // happens.
      if (poll(fds, 2, 50) > 0) {
        if (fds[0].revents & POLLIN) {
          // Reading resets the eventfd's counter, so several posts make one wake; left unread, it
          // would make each poll return at once.
          std::uint64_t n = 0;
          if (read(wake, &n, sizeof n) < 0) n = 0;
        }
        if (up && sub && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) ReadEvents();
      }
    }
  }
};

// --- the core's side ----------------------------------------------------------------------------

RedisDirectory::RedisDirectory(RedisDirectorySettings settings)
    : settings_(std::move(settings)), link_(std::make_unique<Link>()) {}

std::unique_ptr<RedisDirectory> RedisDirectory::Open(RedisDirectorySettings settings, std::string& error) {
  RedisUrl url;
  if (!ParseRedisUrl(settings.url, url, error)) return nullptr;
  if (!IdText(settings.serverId, false)) {
    error = "server id '" + settings.serverId + "' must be 1 to 64 letters, digits, '.', '_' or '-'";
    return nullptr;
  }
  if (!IdText(settings.prefix, true)) {
    error = "directory prefix '" + settings.prefix + "' must be 1 to 64 letters, digits, '.', '_', '-' or ':'";
    return nullptr;
  }
  // A space or line break here would break up the registration or the channel message that carries
  // the address.
  if (settings.publicAddress.empty() || settings.publicAddress.find_first_of(" \r\n") != std::string::npos) {
    error = "a public address (HOST:PORT) is needed for the room directory";
    return nullptr;
  }
  if (settings.leaseSeconds < 0.5) {
    error = "a lease of less than half a second cannot be renewed in time";
    return nullptr;
  }
  std::unique_ptr<RedisDirectory> d(new RedisDirectory(std::move(settings)));
  Link& l = *d->link_;
  l.dir = d.get();
  l.s = d->settings_;
  l.url = url;
  l.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Connects on the caller's thread, so an unreachable Redis or an id in use is reported here. On
  // failure no thread has started, and the destructor only closes what was opened.
  if (l.wake < 0 || !l.Connect(error)) return nullptr;
  d->Poll();  // the others' rooms, read by the first snapshot
  // Last, because from here on the link thread uses all that was set above without a lock.
  l.thread = std::thread([&l] { l.Loop(); });
  return d;
}

RedisDirectory::~RedisDirectory() {
  Link& l = *link_;
  if (l.thread.joinable()) {
    // A clean stop frees this server's names and registration at once, without the lease.
    std::vector<std::string> names(own_.begin(), own_.end());
    // Posted before `stop` is set. If the link is down the job does nothing, and the lease running
    // out frees the names instead.
    Post([names](Link* k) {
      if (!k->up) return;
      std::vector<std::string> args{k->s.serverId + "/" + k->incarnation};
      args.insert(args.end(), names.begin(), names.end());
      k->Eval(kReleaseScript, {k->Key("names")}, args);
      k->Run({"DEL", k->Key("rooms:" + k->s.serverId)});
      k->Eval(kForgetScript, {k->Key("servers"), k->Key("lease:" + k->s.serverId)}, {k->s.serverId, k->incarnation});
      k->Run({"PUBLISH", k->Channel(), "g\n" + k->s.serverId + "\n"});
    });
    {
      std::lock_guard lock(l.mutex);
      l.stop = true;
    }
    const std::uint64_t one = 1;
    if (write(l.wake, &one, sizeof one) < 0) {
    }
    // Answers still queued after this are discarded, so callbacks of claims and reservations in
    // flight are not called.
    l.thread.join();
  }
  l.Close();
  if (l.wake >= 0) close(l.wake);
}

void RedisDirectory::Post(std::function<void(Link*)> job) {
  {
    std::lock_guard lock(link_->mutex);
    link_->jobs.push_back(std::move(job));
  }
  // A wake that fails only costs time: Loop's poll ends after 50 ms and looks at the jobs anyway.
  const std::uint64_t one = 1;
  if (write(link_->wake, &one, sizeof one) < 0) {
  }
}

void RedisDirectory::Log(const std::string& line) const {
  if (settings_.log) settings_.log(line);
}

// The queue is swapped out first because an answer may call Post, as Back does through Republish,
// and Post locks the same mutex. Answers queued meanwhile wait for the next Poll.
void RedisDirectory::Poll() {
  std::deque<std::function<void()>> answers;
  {
    std::lock_guard lock(link_->mutex);
    answers.swap(link_->answers);
  }
  for (auto& a : answers) a();
}

// `done` runs before this returns when Redis is known to be away, and otherwise inside a later
// Poll; callers must cope with both.
void RedisDirectory::Claim(const std::string& name, const std::string& location, ClaimDone done) {
  if (!available_) return done(ClaimResult{ClaimOutcome::Unavailable, {}, {}});
  Post([this, name, location, done = std::move(done)](Link* k) {
    Reply r;
    if (k->up)
      r = k->Eval(kClaimScript, {k->Key("names"), k->Key("order"), k->Key("servers")},
                  {name, k->s.serverId, k->incarnation, k->Key("lease:")});
    ClaimResult result;
    std::uint64_t order = 0;
    if (r && r->type == REDIS_REPLY_ARRAY && r->elements >= 1 && r->element[0]->type == REDIS_REPLY_INTEGER) {
      const long long code = r->element[0]->integer;
      if (code == 1 && r->elements == 2) {
        result.outcome = ClaimOutcome::Claimed;
        order = static_cast<std::uint64_t>(r->element[1]->integer);
      } else if (code == 2) {
        // This incarnation holds the name already, so the caller is pointed to this very server as
        // the holder.
        result = ClaimResult{ClaimOutcome::Taken, k->s.serverId, k->s.publicAddress};
      } else if (code == 0 && r->elements == 3) {
        result.outcome = ClaimOutcome::Taken;
        result.holder = Str(r->element[1]);
        // The holder may have no registration; the address then stays empty.
        if (auto p = k->PeerFrom(Str(r->element[2]))) result.address = p->address;
      }
    }
    // The entry is made in the answer, as `rooms_` and `own_` are used only on the thread that
    // calls Poll.
    k->Answer([this, name, location, order, result, done] {
      if (result.outcome == ClaimOutcome::Claimed) {
        DirectoryEntry& e = rooms_[name];
        e = DirectoryEntry{};
        e.info.name = name;
        e.info.removedFromList = true;  // not shown until its first player is in
        e.location = location;
        e.address = settings_.publicAddress;
        e.order = order;
        own_.insert(name);
      }
      done(result);
    });
  });
}

void RedisDirectory::Update(const RoomInfo& info) {
  auto it = rooms_.find(info.name);
  if (it == rooms_.end() || !own_.count(info.name)) return;
  // Kept up to date during an outage too, so that Republish later sends the room as it is by then.
  it->second.info = info;
  if (!available_) return;
  const std::string fields = EncodeRoom(info, it->second.order, draining_);
  Post([name = info.name, fields](Link* k) {
    // Tested when the job runs, as the link may have gone down or the name been lost since it was
    // posted.
    if (!k->up || k->lost.count(name)) return;
    // The hash serves later snapshots, the message tells subscribers now. The hash comes first, so
    // a server that has the message finds the same state there.
    k->Pipeline({{"HSET", k->Key("rooms:" + k->s.serverId), name, fields},
                 {"PUBLISH", k->Channel(), "u\n" + k->s.serverId + "\n" + fields + "\n" + name}});
  });
}

void RedisDirectory::Remove(const std::string& name) {
  rooms_.erase(name);
  lost_.erase(name);
  if (!own_.erase(name)) return;
  Post([name](Link* k) {
    // A lost name belongs to another server, so nothing is withdrawn from Redis; erasing the mark
    // lets a later claim of that name start afresh.
    if (k->lost.erase(name) || !k->up) return;
    k->Run({"HDEL", k->Key("rooms:" + k->s.serverId), name});
    k->Eval(kReleaseScript, {k->Key("names")}, {k->s.serverId + "/" + k->incarnation, name});
    k->Run({"PUBLISH", k->Channel(), "r\n" + k->s.serverId + "\n" + name});
  });
}

std::vector<DirectoryEntry> RedisDirectory::Listed() const {
  std::vector<DirectoryEntry> listed = LocalRoomDirectory::Listed();
  // A lost room remains in `rooms_` for the players in it and is only left out of the list.
  std::erase_if(listed, [this](const DirectoryEntry& e) { return lost_.count(e.info.name) != 0; });
  return listed;
}

void RedisDirectory::Drain() {
  if (draining_) return;
  // Set before the loop, since Update encodes the flag as it stands.
  draining_ = true;
  // Its rooms are written again with the flag, so every process shows the server draining.
  for (const auto& name : own_)
    if (auto it = rooms_.find(name); it != rooms_.end()) Update(it->second.info);
}

void RedisDirectory::Reserve(const std::string& room, ReserveDone done) {
  if (!available_) return done(std::nullopt);
  Post([this, room, done = std::move(done)](Link* k) {
    std::optional<std::string> token;
    if (k->up) {
      std::string t = RandomHex(16);
      const auto ms = std::to_string(static_cast<long long>(k->s.reservationSeconds * 1000));
      // PX lets an unused reservation expire by itself. NX refuses a token that exists already;
      // the reply is then nil, Str gives empty text, and no token is handed out.
      Reply r = k->Run({"SET", k->Key("resv:" + t), room, "PX", ms, "NX"});
      if (Str(r.get()) == "OK") token = t;
    }
    k->Answer([done, token] { done(token); });
  });
}

void RedisDirectory::Redeem(const std::string& room, const std::string& reservation, RedeemDone done) {
  // The token comes from a client: it becomes part of a key only in the form we hand out.
  if (!HexToken(reservation) || !available_) return done(false);
  Post([room, reservation, done = std::move(done)](Link* k) {
    bool ok = false;
    if (k->up) {
      // Comparing and deleting happen in one script, so two servers cannot both accept a token.
      // One shown for the wrong room stays valid for the right one.
      Reply r = k->Eval(kRedeemScript, {k->Key("resv:" + reservation)}, {room});
      ok = r && r->type == REDIS_REPLY_INTEGER && r->integer == 1;
    }
    k->Answer([done, ok] { done(ok); });
  });
}

void RedisDirectory::Upsert(const DirectoryEntry& e) {
  if (own_.count(e.info.name)) return;  // ours holds; the other will find its claim refused
  auto it = rooms_.find(e.info.name);
  const bool known = it != rooms_.end();
  // Read before the entry is overwritten: the listener is told whether the room was listed until
  // now.
  const bool was = known && IsListed(it->second.info);
  // The same listing at another server counts as a change, because players have to go elsewhere.
  const bool changed = !known || !SameListing(it->second.info, e.info) || it->second.location != e.location;
  rooms_[e.info.name] = e;
  if (changed && listener_) listener_(e.info, was);
}

// Rooms this server holds are never dropped this way, whatever other servers announce.
void RedisDirectory::Drop(const std::string& name) {
  auto it = rooms_.find(name);
  if (it == rooms_.end() || own_.count(name)) return;
  // Copied before the erase, which destroys the entry it comes from.
  RoomInfo info = it->second.info;
  const bool was = IsListed(info);
  rooms_.erase(it);
  info.removedFromList = true;
  info.playerCount = 0;
  // A room that was not listed disappears without a word to the listener.
  if (was && listener_) listener_(info, true);
}

void RedisDirectory::DropServer(const std::string& server) {
  // Names are copied first, since Drop erases from the map this loop walks.
  std::vector<std::string> names;
  for (const auto& [name, e] : rooms_)
    if (e.location == server) names.push_back(name);
  for (const auto& n : names) Drop(n);
}

// Drops what is no longer there and passes the rest to Upsert, so a snapshot that changes nothing
// does not call the listener.
void RedisDirectory::ReplaceOthers(std::map<std::string, DirectoryEntry> others) {
  std::vector<std::string> gone;
  for (const auto& [name, e] : rooms_)
    if (!own_.count(name) && !others.count(name)) gone.push_back(name);
  for (const auto& n : gone) Drop(n);
  for (auto& [name, e] : others) Upsert(e);
}

void RedisDirectory::Lost() {
  available_ = false;
  // An empty set of others removes each room that is not this server's own.
  std::map<std::string, DirectoryEntry> none;
  ReplaceOthers(std::move(none));
}

void RedisDirectory::Back() {
  // A claim made after this returns is queued behind Republish's job, so this server's existing
  // rooms get their names back first.
  available_ = true;
  Log("room directory: Redis at " + settings_.url + " is back; this server's rooms are published again");
  Republish();
}

void RedisDirectory::Republish() {
  // The fields are encoded here, on the thread that owns the maps; the job works on this copy.
  std::vector<std::pair<std::string, std::string>> rooms;
  for (const auto& name : own_) {
    auto it = rooms_.find(name);
    if (it != rooms_.end()) rooms.emplace_back(name, EncodeRoom(it->second.info, it->second.order, draining_));
  }
  Post([rooms](Link* k) {
    for (const auto& [name, fields] : rooms) {
      if (!k->up) return;
      Reply r = k->Eval(kClaimScript, {k->Key("names"), k->Key("order"), k->Key("servers")},
                        {name, k->s.serverId, k->incarnation, k->Key("lease:")});
      // Both 1 (the name was free and is claimed anew) and 2 (still ours) count. The room keeps
      // the order already in `fields`, not the number a new claim draws.
      const bool ours = r && r->type == REDIS_REPLY_ARRAY && r->elements >= 1 &&
                        r->element[0]->type == REDIS_REPLY_INTEGER && r->element[0]->integer != 0;
      if (!ours) {
        k->Say("room directory: room '" + name +
               "' was claimed by another server while this one was away; it stays here, unlisted");
        k->lost.insert(name);
        // The mark is kept twice, once for each thread: the link's set stops publishing, the
        // directory's hides the room in Listed.
        k->Answer([d = k->dir, name = name] { d->lost_.insert(name); });
        continue;
      }
      // The other holder has let go of the name since, so the room is published and listed again.
      if (k->lost.erase(name)) k->Answer([d = k->dir, name = name] { d->lost_.erase(name); });
      k->Pipeline({{"HSET", k->Key("rooms:" + k->s.serverId), name, fields},
                   {"PUBLISH", k->Channel(), "u\n" + k->s.serverId + "\n" + fields + "\n" + name}});
    }
  });
}

}  // namespace pr::server
