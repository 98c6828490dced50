#pragma once
// Which rooms exist, how they are listed and where they live. The core asks the directory
// before it makes or looks for a room, so that the rooms of several server processes share
// one directory: the in-process one by default, a Redis one (RedisDirectory) when several
// processes serve one game.
//
// Whatever needs an answer from elsewhere (a name claim, a seat reservation) answers through
// a callback on the core's thread: at once for the in-process directory, from Poll for a
// shared one, so the core's loop never waits on a round trip.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/Room.h"

namespace pr::server {

struct DirectoryEntry {
  RoomInfo info;            // its listing (removedFromList: not shown in the lobby)
  std::string location;     // the id of the server that holds it
  std::string address;      // where clients reach that server (host:port); empty: unknown
  std::uint64_t order = 0;  // creation order, for random joins and the lobby list
  bool draining = false;    // its server makes no new rooms and stops once its rooms end
};

enum class ClaimOutcome { Claimed, Taken, Unavailable };
struct ClaimResult {
  ClaimOutcome outcome = ClaimOutcome::Unavailable;
  std::string holder;   // Taken: the server that holds the name, when known
  std::string address;  // and where clients reach it
};

class RoomDirectory {
 public:
  using ClaimDone = std::function<void(const ClaimResult&)>;
  // The reservation's token; nullopt when none could be made.
  using ReserveDone = std::function<void(std::optional<std::string>)>;
  using RedeemDone = std::function<void(bool)>;
  // Another server's room changed (or went): its entry now, and whether it was listed before.
  using Listener = std::function<void(const RoomInfo& info, bool wasListed)>;

  virtual ~RoomDirectory() = default;
  // Reserves a name for a new room of `location` (this server).
  virtual void Claim(const std::string& name, const std::string& location, ClaimDone done) = 0;
  virtual void Update(const RoomInfo& info) = 0;
  virtual void Remove(const std::string& name) = 0;
  virtual std::optional<DirectoryEntry> Find(const std::string& name) const = 0;
  // The rooms shown in the lobby, oldest first.
  virtual std::vector<DirectoryEntry> Listed() const = 0;
  // Every room known, oldest first, listed or not.
  virtual std::vector<DirectoryEntry> All() const = 0;
  virtual std::size_t size() const = 0;

  // A single-use, short-lived seat reservation in a room another server holds, which that
  // server takes back through Redeem. The in-process directory has no other servers.
  virtual void Reserve(const std::string& /*room*/, ReserveDone done) { done(std::nullopt); }
  // True once per reservation of `room` made by Reserve, before it runs out.
  virtual void Redeem(const std::string& room, const std::string& reservation, RedeemDone done) {
    (void)room, (void)reservation;
    done(false);
  }
  // This server is draining: the others are told where they list its rooms.
  virtual void Drain() {}
  // Runs what has come in since: answers to claims and reservations, other servers' changes.
  virtual void Poll() {}
  void SetListener(Listener listener) { listener_ = std::move(listener); }

 protected:
  Listener listener_;
};

class LocalRoomDirectory : public RoomDirectory {
 public:
  void Claim(const std::string& name, const std::string& location, ClaimDone done) override;
  void Update(const RoomInfo& info) override;
  void Remove(const std::string& name) override;
  std::optional<DirectoryEntry> Find(const std::string& name) const override;
  std::vector<DirectoryEntry> Listed() const override;
  std::vector<DirectoryEntry> All() const override;
  std::size_t size() const override { return rooms_.size(); }

 protected:
  std::map<std::string, DirectoryEntry> rooms_;
  std::uint64_t order_ = 0;
};

// What a listing shows: a room with players that is open and visible.
bool IsListed(const RoomInfo& info);
bool IsJoinable(const RoomInfo& info);
// The entries of `rooms` that pass `keep`, oldest first.
std::vector<DirectoryEntry> OldestFirst(const std::map<std::string, DirectoryEntry>& rooms,
                                        bool (*keep)(const RoomInfo&));

}  // namespace pr::server
