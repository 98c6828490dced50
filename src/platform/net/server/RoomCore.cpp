/*
 * Runs the life of a connection, from opening through greeting and rate limit to closing, and
 * carries messages out to one peer or a whole room. Decoded messages enter through Receive, which
 * demands a hello, charges the sender's bucket and dispatches to an On handler; bytes that did not
 * decode enter through Rejected. Advance sets the one clock that deadlines, buckets and held seats
 * are measured against, so time stands still between its calls. Closed unbinds a connection from
 * its seat and erases its entry, so a Conn reference is dead after Closed or Drop.
 */
#include "platform/net/server/RoomCore.h"

#include "platform/net/server/RoomCoreInternal.h"

namespace pr::server {

using namespace detail;

namespace {
// Refusal log lines: a burst, then lines per second, per connection and over all.
constexpr double kConnLogLines = 10, kConnLogRate = 2;
constexpr double kAllLogLines = 100, kAllLogRate = 50;
}  // namespace

// The generator reads settings_.seed, not the moved-from parameter; this relies on settings_ being
// declared before tokens_. The listener captures this, which fits a core that can't be copied.
// Without a directory the core lists its rooms locally.
RoomCore::RoomCore(CoreSettings settings, CoreOutput& out, std::unique_ptr<RoomDirectory> directory)
    : settings_(std::move(settings)),
      out_(out),
      directory_(directory ? std::move(directory) : std::make_unique<LocalRoomDirectory>()),
      tokens_(settings_.seed) {
  refusalLog_.lines = kAllLogLines;
  directory_->SetListener([this](const RoomInfo& info, bool wasListed) { RemoteListingChanged(info, wasListed); });
}

// A nonzero seed gives a repeatable sequence; with zero, two 32-bit draws fill the 64 bits.
// Setting the lowest bit turns 6 into 7, for instance, and 0 into 1.
std::uint64_t RoomCore::NewToken() {
  std::uint64_t t = 0;
  if (settings_.seed != 0)
    t = tokens_();
  else
    t = (static_cast<std::uint64_t>(entropy_()) << 32) ^ entropy_();
  return t | 1;  // never 0, which means "no token"
}

RoomCore::~RoomCore() = default;

// --- connections --------------------------------------------------------------------------

ConnId RoomCore::Opened() {
  // Counting starts at 1, which leaves 0 free to mean a seat without a connection.
  const ConnId c = ++nextConn_;
  Conn& conn = conns_[c];
  conn.tokens = settings_.burst;
  conn.lastRefill = now_;
  conn.refusals.lines = kConnLogLines;
  conn.refusals.lastRefill = now_;
  // The timeout is the same for each entry and the clock never goes back, so the queue stays
  // sorted by deadline and only its front needs checking.
  if (settings_.helloTimeout > 0) helloDue_.emplace_back(now_ + settings_.helloTimeout, c);
  return c;
}

bool RoomCore::MakeWayFor(ConnId newcomer) {
  // Connection ids grow: the first one found is the oldest.
  for (auto& [c, conn] : conns_) {
    if (c == newcomer || conn.room || conn.awaiting) continue;
    ++madeWay_;
    if (LogAllowed(c, conn)) out_.Log("closing " + Who(c, conn) + ": the server is nearly full and it is the longest in no room");
    Send(c, Goodbye{DisconnectCause::ServerRefused, "the server is full: the connection longest in no room makes way"});
    out_.Close(c);
    // This erases the map entry the loop stands on, so the loop must not go on afterwards.
    Closed(c, false);
    return true;
  }
  return false;
}

void RoomCore::CloseSilentConnections() {
  while (!helloDue_.empty() && helloDue_.front().first <= now_) {
    // Greeted and closed connections stay queued until their deadline, hence the lookup. Ids only
    // count up, so a stale entry can't match a newer connection.
    const ConnId c = helloDue_.front().second;
    helloDue_.pop_front();
    auto it = conns_.find(c);
    if (it != conns_.end() && !it->second.greeted)
      Drop(c, DisconnectCause::ServerRefused, "no hello within the handshake deadline");
  }
}

// A second call for the same id finds nothing and returns, so the core may close a connection
// itself and still be told of its loss later.
void RoomCore::Closed(ConnId c, bool timedOut) {
  auto it = conns_.find(c);
  if (it == conns_.end()) return;
  Conn& conn = it->second;
  LogSuppressed("from connection " + std::to_string(c), conn.refusals.suppressed);
  EraseValue(lobby_, c);
  if (RoomState* room = conn.room) {
    Seat* seat = SeatOf(*room, conn.actor);
    // Only the connection that holds the seat decides for it: an older one of a player
    // that has rejoined since goes quietly.
    if (seat && seat->conn == c) {
      // With a grace period of 0 even a timed-out player leaves at once.
      if (timedOut && settings_.gracePeriod > 0) {
        seat->conn = 0;
        seat->player.isInactive = true;
        seat->inactiveSince = now_;
        // Only ever moved earlier here: with 10 s of grace, a drop at 100 makes the next walk due
        // by 110.
        nextExpiry_ = std::min(nextExpiry_, now_ + settings_.gracePeriod);
        out_.Log("actor " + std::to_string(conn.actor) + " in '" + room->name + "' dropped; seat held for " +
                 std::to_string(static_cast<int>(settings_.gracePeriod)) + " s");
        SendToRoom(*room, PlayerActivity{conn.actor, true});
        PickMaster(*room);
      } else {
        // Read before the seat goes, so ListingChanged can compare the listing before and after.
        // RemoveRoomIfEmpty comes last because the room may not exist after it.
        const bool was = IsListed(InfoOf(*room));
        RemoveSeat(*room, conn.actor);
        ListingChanged(*room, was);
        RemoveRoomIfEmpty(*room);
      }
    }
  }
  conns_.erase(c);
}

void RoomCore::Drain(double seconds) {
  // The first call fixes the deadline; later ones can't extend or shorten it.
  if (draining_) return;
  draining_ = true;
  if (seconds > 0) drainUntil_ = now_ + seconds;
  directory_->Drain();
  std::string until = "until they end";
  if (seconds > 0) until += ", at most " + std::to_string(static_cast<long long>(seconds)) + " s";
  out_.Log("draining: no new rooms here; " + std::to_string(rooms_.size()) + " rooms play on " + until);
}

bool RoomCore::Drained() const {
  // A name still being claimed may yet become a room, so it holds off the end too, though not past
  // the deadline.
  return draining_ && ((rooms_.empty() && claiming_.empty()) || now_ >= drainUntil_);
}

void RoomCore::Advance(double now) {
  if (now <= now_) return;
  now_ = now;
  CloseSilentConnections();
  if (settings_.drainWhen && !draining_ && settings_.drainWhen->load(std::memory_order_relaxed))
    Drain(settings_.drainSeconds);
  if (draining_ && !drainedSaid_ && Drained()) {
    // Set before the callback, so the announcement is made once however often time advances.
    drainedSaid_ = true;
    if (rooms_.empty())
      out_.Log("drained: no room is left");
    else
      out_.Log("drained: the drain deadline passed with " + std::to_string(rooms_.size()) +
               " rooms still playing; they end now");
    if (settings_.onDrained) settings_.onDrained();
  }
  // Called for every packet: the walk over every seat waits until a held seat may be due.
  if (now_ < nextExpiry_) return;
  // Rebuilt from the seats that stay held. With 10 s of grace and drops at 100 and 104, the walk
  // at 110 expires the first and sets 114 for the second.
  nextExpiry_ = std::numeric_limits<double>::infinity();
  // Collected first, since removing a seat can erase its room from the map being walked.
  std::vector<std::pair<std::string, int>> expired;
  for (const auto& [name, room] : rooms_)
    for (const Seat& s : room->seats) {
      if (!s.player.isInactive) continue;
      if (now_ - s.inactiveSince >= settings_.gracePeriod)
        expired.emplace_back(name, s.player.actorNumber);
      else
        nextExpiry_ = std::min(nextExpiry_, s.inactiveSince + settings_.gracePeriod);
    }
  for (const auto& [name, actor] : expired) {
    // Two expired seats may share a room that went with the first, so each is looked up afresh by
    // name.
    auto it = rooms_.find(name);
    if (it == rooms_.end()) continue;
    RoomState& room = *it->second;
    out_.Log("actor " + std::to_string(actor) + " in '" + name + "' did not come back; it leaves");
    const bool was = IsListed(InfoOf(room));
    RemoveSeat(room, actor);
    ListingChanged(room, was);
    RemoveRoomIfEmpty(room);
  }
}

void RoomCore::Receive(ConnId c, const ClientMessage& message) {
  auto it = conns_.find(c);
  if (it == conns_.end()) return;
  Conn& conn = it->second;
  // Checked before the rate limit: a first message of another kind ends the connection whatever
  // its bucket holds.
  if (!conn.greeted && !std::holds_alternative<Hello>(message)) {
    Drop(c, DisconnectCause::ServerRefused, "a client must say hello first");
    return;
  }
  if (!RateAllows(c, conn)) return;
  std::visit([&](const auto& m) { On(c, conn, m); }, message);
}

void RoomCore::Rejected(ConnId c, const std::string& error) {
  auto it = conns_.find(c);
  if (it == conns_.end()) return;
  if (!it->second.greeted) return Drop(c, DisconnectCause::ServerRefused, "not a client of this server: " + error);
  if (RateAllows(c, it->second)) Refuse(c, it->second, "a message", error);
}

// A token bucket: each message costs one token, and elapsed time refills it up to the burst. False
// may also mean the connection was dropped, so callers must not touch conn after it.
bool RoomCore::RateAllows(ConnId c, Conn& conn) {
  if (settings_.messagesPerSecond <= 0) return true;
  const double dt = now_ - conn.lastRefill;
  conn.lastRefill = now_;
  // At 600 messages per second and a burst of 1200, half a second of quiet adds 300 tokens, and
  // two seconds fill an empty bucket.
  conn.tokens = std::min(settings_.burst, conn.tokens + dt * settings_.messagesPerSecond);
  conn.strikes = std::max(0.0, conn.strikes - dt * settings_.messagesPerSecond);
  if (conn.tokens >= 1) {
    conn.tokens -= 1;
    conn.throttled = false;
    return true;
  }
  conn.strikes += 1;
  // Strikes decay as fast as tokens refill, so only a lasting excess ends the connection. With an
  // empty bucket at 600 per second, a sender at 1800 has 1200 dropped and 600 forgiven each
  // second, passing 1200 strikes after about two seconds.
  if (conn.strikes > settings_.burst) {
    Drop(c, DisconnectCause::ServerRefused, "disconnected for sending too fast");
    return false;
  }
  // One refusal per dry spell; the next message that passes arms it again.
  if (!conn.throttled) {
    conn.throttled = true;
    Refuse(c, conn, "messages", "sending too fast; messages are dropped");
  }
  return false;
}

std::size_t RoomCore::HeldBytes() const {
  return heldPayload_ + rooms_.size() * kRoomCost + conns_.size() * kConnCost;
}

bool RoomCore::WithinBudget(std::size_t more) const {
  const std::size_t budget = settings_.memoryBudgetBytes;
  // With a budget of 400 MB the core may hold 200 and the transport 100; either limit alone
  // refuses more.
  return budget == 0 || (HeldBytes() + more <= budget / 2 && transportBytes_ <= budget / 4);
}

namespace {

// The refill is kept even when no line is granted, so fractions add up: at 2 lines per second an
// empty bucket grants one after 0.5 s.
bool Take(double& lines, double& lastRefill, double now, double burst, double rate) {
  lines = std::min(burst, lines + (now - lastRefill) * rate);
  lastRefill = now;
  if (lines < 1) return false;
  lines -= 1;
  return true;
}
}  // namespace

void RoomCore::LogSuppressed(const std::string& whose, std::uint64_t& count) {
  if (count == 0) return;
  out_.Log(std::to_string(count) + " more refusals " + whose + " were not logged");
  count = 0;
}

bool RoomCore::LogAllowed(ConnId c, Conn& conn) {
  LogBudget& mine = conn.refusals;
  // The connection's own bucket is asked first, so one that has run dry takes nothing from the
  // shared one.
  if (!Take(mine.lines, mine.lastRefill, now_, kConnLogLines, kConnLogRate)) {
    ++mine.suppressed;
    return false;
  }
  if (!Take(refusalLog_.lines, refusalLog_.lastRefill, now_, kAllLogLines, kAllLogRate)) {
    ++refusalLog_.suppressed;
    return false;
  }
  // Both sums are written before the caller's own line, so the log tells of the gap where it
  // happened.
  LogSuppressed("of all connections", refusalLog_.suppressed);
  LogSuppressed("from connection " + std::to_string(c), mine.suppressed);
  return true;
}

// The count and the answer to the peer don't depend on the log budget.
void RoomCore::Refuse(ConnId c, Conn& conn, const std::string& what, const std::string& reason) {
  ++refusedCount_;
  if (LogAllowed(c, conn)) out_.Log("refused " + what + " from " + Who(c, conn) + ": " + reason);
  Send(c, Refused{what + ": " + reason});
}

// Answers a request by kind and code, so the client can tell which one failed; counted but not
// logged.
void RoomCore::Fail(ConnId c, RequestKind kind, NetErrorCode code, const std::string& message) {
  ++refusedCount_;
  Send(c, RequestFailed{kind, code, message});
}

// The order matters: Who needs the entry, the Goodbye must precede Close, and Closed erases the
// entry. Passing false gives up the seat at once, without grace.
void RoomCore::Drop(ConnId c, DisconnectCause cause, const std::string& reason) {
  auto it = conns_.find(c);
  if (it == conns_.end()) return;
  ++refusedCount_;
  out_.Log("closing " + Who(c, it->second) + ": " + reason);
  Send(c, Goodbye{cause, reason});
  out_.Close(c);
  Closed(c, false);
}

std::string RoomCore::Who(ConnId c, const Conn& conn) const {
  std::string s = "connection " + std::to_string(c);
  if (!conn.player.empty()) s += ", player '" + conn.player + "'";
  // Gives, for example, "actor 3 in 'Room 1' (connection 7, player 'p1')".
  if (conn.room) s = "actor " + std::to_string(conn.actor) + " in '" + conn.room->name + "' (" + s + ")";
  return s;
}

// --- the greeting ---------------------------------------------------------------------------

void RoomCore::On(ConnId c, Conn& conn, const Hello& m) {
  // A repeated hello is refused but doesn't end the connection, unlike the failures below.
  if (conn.greeted) return Refuse(c, conn, "hello", "already connected");
  if (m.protocol != kProtocolVersion)
    return Drop(c, DisconnectCause::ServerRefused,
                "protocol version " + std::to_string(m.protocol) + " is not spoken here (this server speaks " +
                    std::to_string(kProtocolVersion) + ")");
  if (!settings_.gameVersion.empty() && m.gameVersion != settings_.gameVersion)
    return Drop(c, DisconnectCause::ServerRefused,
                "game version '" + Bounded(m.gameVersion, 32) + "' is not served here (this server serves '" +
                    settings_.gameVersion + "')");
  if (settings_.checkTicket) {
    if (m.ticket.empty()) return Drop(c, DisconnectCause::ServerRefused, "this server admits only players with a ticket");
    std::string error;
    const std::optional<SignedIdentity> who = settings_.checkTicket(m.ticket, error);
    if (!who) return Drop(c, DisconnectCause::ServerRefused, "ticket refused: " + error);
    // Reached only once the ticket is accepted; the nickname in the hello is ignored here in
    // favour of the ticket's.
    conn.greeted = true;
    conn.player = who->player;
    conn.nickName = Bounded(who->name, settings_.maxNickNameLength);
    Send(c, Welcome{});
    return;
  }
  conn.greeted = true;
  conn.nickName = Bounded(m.nickName, settings_.maxNickNameLength);
  Send(c, Welcome{});
}

// --- sending ----------------------------------------------------------------------------------

void RoomCore::Send(ConnId to, const ServerMessage& m) {
  if (to != 0) out_.Send(std::span<const ConnId>(&to, 1), m);
}

// Sends to each connected seat but that of `except`. A seat still receiving the cache may skip the
// message, or first gets the rest of the cache so that the message doesn't arrive before entries
// it builds on.
void RoomCore::SendToRoom(RoomState& room, const ServerMessage& m, int except, std::uint64_t seq) {
  // Outputs never call back into the core, so one list serves every send.
  scratch_.clear();
  for (Seat& s : room.seats) {
    if (s.conn == 0 || s.player.actorNumber == except) continue;
    if (s.catchup != kCaughtUp) {
      const Live live = LiveFor(s, m, seq);
      if (live == Live::Skip) continue;
      if (live == Live::CatchUpFirst) CatchUp(room, s, true);
    }
    scratch_.push_back(s.conn);
  }
  if (!scratch_.empty()) out_.Send(scratch_, m);
}

}  // namespace pr::server
