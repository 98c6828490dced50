#pragma once
// The room service's own logic, free of any transport and of any game: the lobby and the
// rooms, admission, actors and the master, room flags, the level, the live networked
// objects, the buffered calls, routing, and every check. A transport feeds it what its
// connections say (Receive) and what happens to them (Opened, Closed), gives it the time
// (Advance), and carries what it answers (CoreOutput).
//
// The core decides everything a peer could lie about: the sender of a message is the actor
// bound to its connection, never a field of the message; who may stream, call, buffer,
// destroy and change the room is checked here; every cache and queue it keeps is capped.
// Whatever it refuses is logged with the actor and the reason, answered with Refused and
// never relayed.
//
// Its sources by job: RoomCore.cpp (connections, the greeting, the rate limit, sending),
// RoomAdmission.cpp (the lobby, creating, joining, rejoining and leaving rooms, the listing),
// RoomStateFlags.cpp (seats, the master, properties, flags, the level) and RoomRelay.cpp
// (calls, instantiations, streams and the caches late joiners get).
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/server/RoomDirectory.h"
#include "platform/net/server/RoomMessages.h"

namespace pr::server {

// Who a sign-in ticket says a player is.
struct SignedIdentity {
  std::string player;
  std::string name;
};

struct CoreSettings {
  std::string gameVersion;          // clients of another version are refused; empty: any
  int maxRooms = 10000;
  int maxPlayersPerRoom = 255;      // also the maximum of a room created without one
  int maxBotsPerRoom = 32;          // a room's bot setting is capped to this
  std::size_t maxRoomNameLength = 64;
  std::size_t maxNickNameLength = 64;
  std::size_t maxMethodNameLength = 64;
  std::size_t maxBufferedCallsPerRoom = 1024;
  std::size_t maxObjectsPerRoom = 1024;
  std::size_t maxViewsPerObject = 64;
  std::size_t maxPayloadBytes = 16 * 1024;
  // Payload bytes a room holds for late joiners (buffered calls and creation data); past it
  // a new one is refused. A late joiner's whole snapshot stays well within what a peer may
  // have queued (EnetServerSettings::maxQueuedBytes), so a full room can always be joined.
  std::size_t maxRoomPayloadBytes = 1024 * 1024;
  // A (re)joining player is sent the room's cache in pieces while what its connection has
  // not taken in yet (CoreOutput::Backlog) is under this, so a late joiner of a full room
  // costs the server about this much, not the whole cache at once.
  std::size_t snapshotWindowBytes = 256 * 1024;
  // What the server may hold; 0: no budget. New rooms and cached payloads are refused once
  // the core's holdings (payloads, rooms, connections, estimated) would pass half of this,
  // or while what the transport holds for its connections (SetTransportBytes) is past a
  // quarter, which the transport keeps to by dropping the connections that hold the most;
  // the rest is the process itself.
  std::size_t memoryBudgetBytes = 0;
  double gracePeriod = 10.0;        // seconds a dropped player's seat is held
  double helloTimeout = 2.0;        // a connection that has not said Hello by then is closed; 0: never
  double messagesPerSecond = 600;   // per connection; 0: no limit
  double burst = 1200;
  std::uint64_t seed = 0;           // rejoin tokens from a seeded generator (tests); 0: each from
                                    // the system's random source, so none can be foreseen
  std::string location = "local";   // this server's name in the room directory
  // Set: only a Hello whose ticket it vouches for is admitted, and the player's name in a
  // room is the ticket's. It answers the signed identity, or nothing with the reason.
  std::function<std::optional<SignedIdentity>(const std::string& ticket, std::string& error)> checkTicket;
  // Set: the core starts draining (Drain(drainSeconds)) at the first pass that finds it true
  // (a flag a signal sets), and calls onDrained once, when it is drained.
  const std::atomic<bool>* drainWhen = nullptr;
  double drainSeconds = 0;
  std::function<void()> onDrained;
};

// What the core sends. One message may go to several connections at once. An output must
// not call back into the core from these calls.
class CoreOutput {
 public:
  virtual ~CoreOutput() = default;
  virtual void Send(std::span<const ConnId> to, const ServerMessage& message) = 0;
  // Ends a connection after a Goodbye has been sent on it.
  virtual void Close(ConnId conn) = 0;
  virtual void Log(const std::string& line) = 0;
  // Bytes sent to `conn` that it has not taken in yet (queued or unacknowledged). 0, the
  // default, for a transport that delivers at once: a late joiner then gets its whole
  // snapshot in one go.
  virtual std::size_t Backlog(ConnId) { return 0; }
};

class RoomCore {
 public:
  explicit RoomCore(CoreSettings settings, CoreOutput& out, std::unique_ptr<RoomDirectory> directory = nullptr);
  ~RoomCore();
  RoomCore(const RoomCore&) = delete;
  RoomCore& operator=(const RoomCore&) = delete;

  // A new connection; it must say Hello first.
  ConnId Opened();
  // The server is nearly full: the connection that has been longest in no room (nor on its
  // way into one) is told so and closed, so `newcomer` and the next ones find room. False
  // when every other connection is in a room.
  bool MakeWayFor(ConnId newcomer);
  std::uint64_t MadeWayCount() const { return madeWay_; }
  // The transport lost a connection. `timedOut`: it vanished without a goodbye, so its seat
  // is held for the grace period; otherwise it leaves at once.
  void Closed(ConnId conn, bool timedOut);
  void Receive(ConnId conn, const ClientMessage& message);
  // Bytes from a connection that did not decode: refused with the reason and counted against
  // its rate like any message; before a hello they end the connection.
  void Rejected(ConnId conn, const std::string& error);
  // Seconds on a clock that never goes back; drives grace periods and rate limits.
  void Advance(double now);

  const CoreSettings& settings() const { return settings_; }

  // Draining before a stop: no new rooms are made here (a create is refused with the reason,
  // and the player makes the room on another server), the rooms held play on, listed and
  // joinable as before, and a dropped player keeps its seat for the grace period. Drained
  // once no room is left, or `seconds` after (0: no deadline).
  void Drain(double seconds);
  bool draining() const { return draining_; }
  bool Drained() const;
  const RoomDirectory& directory() const { return *directory_; }

  // What the core holds, for tests, tools and the server's log.
  struct RoomStats {
    std::size_t players = 0;
    std::size_t inactive = 0;
    std::size_t bufferedCalls = 0;
    std::size_t objects = 0;
    std::size_t payloadBytes = 0;
    int master = 0;
    std::string level;
  };
  // Answers of the directory and other servers' changes; the transport calls it every pass.
  void PollDirectory() { directory_->Poll(); }
  // Sends the players still being sent their room's cache the next pieces, as far as their
  // backlog allows; the transport calls it every pass.
  void Pump();
  std::size_t RoomCount() const { return rooms_.size(); }
  std::size_t ConnectionCount() const { return conns_.size(); }
  // The estimate held against memoryBudgetBytes.
  std::size_t HeldBytes() const;
  // What the transport holds for the connections (queued to send, being reassembled),
  // as it last measured; held against the budget too.
  void SetTransportBytes(std::size_t bytes) { transportBytes_ = bytes; }
  std::size_t TransportBytes() const { return transportBytes_; }
  // Requests refused since the start, any reason (a server's health figure).
  std::uint64_t RefusedCount() const { return refusedCount_; }
  bool HasRoom(const std::string& name) const { return rooms_.count(name) != 0; }
  RoomStats StatsOf(const std::string& room) const;
  std::vector<RoomInfo> ListedRooms() const;
  std::vector<ListedRoom> DirectoryRooms() const;

 private:
  static constexpr int kObjectsPhase = 0, kSceneDestroysPhase = 1, kCallsPhase = 2, kCaughtUp = 3;
  struct Seat {
    Player player;           // isInactive while its connection is gone
    ConnId conn = 0;         // 0 while inactive
    std::uint64_t token = 0;
    int connection = 1;      // which connection of this player (1 at the first join)
    double inactiveSince = 0;
    // Where its snapshot stands while it is still being sent the room's cache: the phase
    // (objects, scene objects destroyed, buffered calls; kCaughtUp once all are sent), the
    // number of the last entry of the phase sent, and the first number of the entries made
    // since it (re)joined, of which its own are not sent back to it.
    int catchup = kCaughtUp;
    std::uint64_t catchupAfter = 0;
    std::uint64_t catchupFrom = 0;
  };
  // Every cached entry of a room (object, scene object destroyed, buffered call) bears a
  // number from one count that only grows, so each list stays in that order and a snapshot
  // under way knows which entries it has sent.
  struct DestroyedScene {
    int viewId = 0;
    std::uint64_t seq = 0;
    int by = 0;
  };
  struct Buffered {
    int sender = 0;
    int viewId = 0;
    std::string method;
    Payload args;
    std::uint64_t seq = 0;
  };
  struct Object {
    int owner = 0;
    std::string templateName;
    std::vector<int> viewIds;
    Payload data;
    std::uint64_t seq = 0;
  };
  struct RoomState {
    std::string name;
    int maxPlayers = 0;
    int bots = -1;  // the creator's bot setting (capped); negative: the game's default
    bool isOpen = true;
    bool isVisible = true;
    std::vector<Seat> seats;  // in join order
    int master = 0;
    int nextActor = 1;
    // Numbers of players who have left, oldest first: taken again only once every number up
    // to the last has been handed out.
    std::deque<int> freedActors;
    std::string level;
    std::vector<Buffered> buffer;       // send order
    std::vector<Object> objects;        // creation order
    std::unordered_map<int, int> viewOwner;  // views of live objects
    std::vector<DestroyedScene> destroyedSceneViews;  // since the level loaded
    std::uint64_t nextSeq = 1;          // the number of the next cached entry
    std::size_t payloadBytes = 0;       // held in buffer and objects
  };
  // Log lines of one kind: a bucket of lines, and what it kept from the log since it ran dry.
  struct LogBudget {
    double lines = 0;
    double lastRefill = 0;
    std::uint64_t suppressed = 0;
  };
  struct Conn {
    bool greeted = false;
    LogBudget refusals;
    std::string nickName;
    std::string player;  // the ticket's player id; empty without sign-in
    bool inLobby = false;
    RoomState* room = nullptr;
    int actor = 0;
    double tokens = 0;     // the rate limit's bucket
    double strikes = 0;    // messages dropped for the rate, decaying like the bucket
    bool throttled = false;
    double lastRefill = 0;
    bool awaiting = false;  // a room request waits on the directory's answer
  };

  // One handler per message kind.
  void On(ConnId c, Conn& conn, const Hello& m);
  void On(ConnId c, Conn& conn, const JoinLobbyRequest& m);
  void On(ConnId c, Conn& conn, const LeaveLobbyRequest& m);
  void On(ConnId c, Conn& conn, const JoinRandomRequest& m);
  void On(ConnId c, Conn& conn, const CreateRoomRequest& m);
  void On(ConnId c, Conn& conn, const JoinRoomRequest& m);
  void On(ConnId c, Conn& conn, const JoinOrCreateRequest& m);
  void On(ConnId c, Conn& conn, const RejoinRequest& m);
  void On(ConnId c, Conn& conn, const LeaveRoomRequest& m);
  void On(ConnId c, Conn& conn, const ChangeRoomRequest& m);
  void On(ConnId c, Conn& conn, const LoadLevelRequest& m);
  void On(ConnId c, Conn& conn, const RpcRequest& m);
  void On(ConnId c, Conn& conn, const InstantiateRequest& m);
  void On(ConnId c, Conn& conn, const DestroyRequest& m);
  void On(ConnId c, Conn& conn, const StreamRequest& m);
  void On(ConnId c, Conn& conn, const JoinReservedRequest& m);
  void On(ConnId c, Conn& conn, const ListRoomsRequest& m);

  bool RateAllows(ConnId c, Conn& conn);
  // Whether a refusal of `conn` may be logged now: a few a second per connection, and a few
  // dozen over all, so a flood cannot fill the disk; what is kept back is summed up in a
  // line once lines flow again (and when the connection closes).
  bool LogAllowed(ConnId c, Conn& conn);
  void LogSuppressed(const std::string& whose, std::uint64_t& count);
  // Refused and logged; nothing relayed.
  void Refuse(ConnId c, Conn& conn, const std::string& what, const std::string& reason);
  void Fail(ConnId c, RequestKind kind, NetErrorCode code, const std::string& message);
  void Drop(ConnId c, DisconnectCause cause, const std::string& reason);
  bool ReadyForRoom(ConnId c, Conn& conn, RequestKind kind);
  bool ValidRoomName(ConnId c, Conn& conn, const std::string& name, RequestKind kind);
  struct NewRoom {
    std::string name;  // empty: the core names it
    int maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    bool generated = false;  // named by the core ("Room N")
    int bots = -1;           // the creator's bot setting
  };
  // Claims the name in the directory, then makes the room and enters it. `orJoin`: a name
  // another server holds is joined there instead.
  void CreateAndEnter(ConnId c, Conn& conn, NewRoom room, bool orJoin);
  void Claimed(ConnId c, NewRoom room, bool orJoin, int attempt, const ClaimResult& result);
  // The claimer's part of an answer; true when it asks again (a name the core made was taken).
  bool ClaimAnswered(ConnId c, NewRoom& room, bool orJoin, int attempt, const ClaimResult& result);
  void Join(ConnId c, Conn& conn, const std::string& name);
  // The room lives on another server: a seat reservation there, then a Redirect.
  void SendElsewhere(ConnId c, Conn& conn, RequestKind kind, const std::string& name, const std::string& address);
  // The conn of an answer that waited on the directory, if it is still there and free.
  Conn* Awaited(ConnId c);
  void RemoteListingChanged(const RoomInfo& info, bool wasListed);
  // Why a join may not enter `room` now (closed, full, out of actor numbers); nullptr: it may.
  const char* WhyNotAdmitted(const RoomState& room) const;
  void Enter(ConnId c, Conn& conn, RoomState& room, bool created);
  // Everything a (re)joining peer must see, in order: snapshot, level, objects, calls. The
  // snapshot and level go at once, the cache as the peer takes it (CatchUp).
  void SendRoomTo(ConnId c, RoomState& room, Seat& seat, bool created, bool rejoined);
  // Sends the seat the next entries of its room's cache while its backlog is under the
  // window (`all`: every one left, before a message that must follow them). True once it
  // has all.
  bool CatchUp(RoomState& room, Seat& seat, bool all);
  // What a live message does for a seat still catching up: it goes, it is left to the cache
  // (which sends it, or the entry it concerns is gone), or the cache goes first. `seq`: the
  // number of the cached entry the message made or concerns (0: none).
  enum class Live { Send, Skip, CatchUpFirst };
  static Live LiveFor(const Seat& seat, const ServerMessage& m, std::uint64_t seq);
  void RemoveSeat(RoomState& room, int actor);
  // Keeps an active master, else takes the earliest-joined active player and announces it
  // (not to `quietActor`, who learns it from its room snapshot).
  void PickMaster(RoomState& room, int quietActor = 0);
  void ListingChanged(RoomState& room, bool wasListed);
  void RemoveRoomIfEmpty(RoomState& room);
  void Send(ConnId to, const ServerMessage& m);
  void SendToRoom(RoomState& room, const ServerMessage& m, int except = 0, std::uint64_t seq = 0);
  int ViewOwner(const RoomState& room, int viewId) const;  // 0: no such view
  void PurgeViews(RoomState& room, const std::vector<int>& viewIds);
  void PurgeSender(RoomState& room, int actor);
  void ClearLevelState(RoomState& room);
  int ClampMax(int requested) const;
  // Payload bytes a room takes on (or gives back, negative), counted for the budget too.
  void Hold(RoomState& room, std::ptrdiff_t bytes);
  // Why `bytes` more may not be cached in `room` now; nullptr: they may.
  const char* WhyNotCached(const RoomState& room, std::size_t bytes) const;
  bool WithinBudget(std::size_t more) const;
  RoomInfo InfoOf(const RoomState& room) const;
  Seat* SeatOf(RoomState& room, int actor);
  std::string Who(ConnId c, const Conn& conn) const;

  CoreSettings settings_;
  CoreOutput& out_;
  std::unique_ptr<RoomDirectory> directory_;
  std::map<ConnId, Conn> conns_;
  std::vector<ConnId> lobby_;
  std::map<std::string, std::unique_ptr<RoomState>> rooms_;
  ConnId nextConn_ = 0;
  std::uint64_t namelessRooms_ = 0;  // wide: rooms created over a server's life never wrap it
  std::size_t heldPayload_ = 0;  // over every room
  std::size_t transportBytes_ = 0;
  std::uint64_t refusedCount_ = 0;
  std::uint64_t madeWay_ = 0;
  LogBudget refusalLog_;  // over every connection
  // Names asked of the directory and not yet answered, with the joins or creates of the same
  // name that wait for the answer.
  std::map<std::string, std::vector<std::pair<ConnId, JoinOrCreateRequest>>> claiming_;
  double now_ = 0;
  bool draining_ = false;
  bool drainedSaid_ = false;
  double drainUntil_ = std::numeric_limits<double>::infinity();
  std::uint64_t NewToken();
  // When the first held seat runs out of grace; Advance looks at the seats only then.
  double nextExpiry_ = std::numeric_limits<double>::infinity();
  std::mt19937_64 tokens_;
  std::random_device entropy_;
  std::vector<ConnId> scratch_;
  std::vector<ConnId> catchingUp_;  // connections whose snapshot is under way
  // Connections yet to say Hello, with their deadlines, in the order they opened.
  std::deque<std::pair<double, ConnId>> helloDue_;
  void CloseSilentConnections();
};

}  // namespace pr::server
