#pragma once
// A room directory shared by several server processes through Redis. Each process keeps the
// whole directory in memory for the core's questions (find, list, oldest joinable), writes
// its own rooms to Redis and publishes every change, and hears the other processes' changes
// on a channel. Name claims, seat reservations and their redemption are atomic in Redis.
//
// One thread of its own talks to Redis (hiredis, a command connection and a subscriber);
// the core's calls only queue work for it, and its answers run on the core's thread in Poll.
//
// Keys (PREFIX is the deployment's, ID a server's id; room names are only ever hash fields
// and values, never part of a key):
//   PREFIX:lease:ID   the server's incarnation, expiring after the lease unless renewed
//   PREFIX:servers    hash ID -> "incarnation address"
//   PREFIX:rooms:ID   hash room name -> "players max open visible order" (expires with the lease)
//   PREFIX:names      hash room name -> "ID/incarnation": the claims
//   PREFIX:order      creation counter
//   PREFIX:resv:TOKEN the room a seat reservation is for, for a few seconds
//   PREFIX:events     channel of changes (PREFIX:events:dbN for database N > 0)
//
// When Redis is lost the process keeps its rooms and their players, lists only its own rooms,
// and refuses new rooms (their names cannot be claimed); when Redis is back it registers
// again, claims and writes its rooms again and reads the others'.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/net/server/RoomDirectory.h"

namespace pr::server {

struct RedisUrl {
  std::string host;
  int port = 6379;
  int db = 0;
};
// "redis://HOST[:PORT][/DB]"; false (with `error`) when it is not one.
bool ParseRedisUrl(const std::string& url, RedisUrl& out, std::string& error);

struct RedisDirectorySettings {
  std::string url;                   // redis://HOST:PORT[/DB]
  std::string prefix = "partyrace";  // one per deployment
  std::string serverId;              // unique among the live servers of the deployment
  std::string publicAddress;         // host:port where clients reach this server
  double leaseSeconds = 5;           // renewed three times per lease
  double reservationSeconds = 10;    // how long a redirected player has to arrive
  double resyncSeconds = 30;         // a full read of the others' rooms, beside the channel
  std::function<void(const std::string&)> log;
};

class RedisDirectory : public LocalRoomDirectory {
 public:
  // Connects and registers this server; nullptr (with `error` naming the URL) when Redis
  // does not answer, the settings are unusable or the server id is held by a live server.
  static std::unique_ptr<RedisDirectory> Open(RedisDirectorySettings settings, std::string& error);
  ~RedisDirectory() override;

  void Claim(const std::string& name, const std::string& location, ClaimDone done) override;
  void Update(const RoomInfo& info) override;
  void Remove(const std::string& name) override;
  // Its rooms whose names another server took while Redis was away are not listed.
  std::vector<DirectoryEntry> Listed() const override;
  void Drain() override;
  void Reserve(const std::string& room, ReserveDone done) override;
  void Redeem(const std::string& room, const std::string& reservation, RedeemDone done) override;
  void Poll() override;

  bool available() const { return available_; }
  const RedisDirectorySettings& settings() const { return settings_; }

  struct Link;  // the Redis side, on its thread

 private:
  explicit RedisDirectory(RedisDirectorySettings settings);
  void Post(std::function<void(Link*)> job);
  void Log(const std::string& line) const;
  // The rooms of other servers as the directory has them now (on the core's thread).
  void Upsert(const DirectoryEntry& e);
  void Drop(const std::string& name);
  void DropServer(const std::string& server);
  void ReplaceOthers(std::map<std::string, DirectoryEntry> others);
  void Lost();
  void Back();
  void Republish();

  RedisDirectorySettings settings_;
  std::unique_ptr<Link> link_;
  std::set<std::string> own_;  // names this server holds or has claimed
  std::set<std::string> lost_;  // of those, the ones another server claimed meanwhile
  bool available_ = true;
  bool draining_ = false;
};

}  // namespace pr::server
