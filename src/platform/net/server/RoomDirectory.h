#pragma once
// Which rooms exist, how they are listed and where they live. The core asks the directory
// before it makes or looks for a room, so that rooms of several server processes can share
// one directory later; today there is the in-process one.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/Room.h"

namespace pr::server {

struct DirectoryEntry {
  RoomInfo info;          // its listing (removedFromList: not shown in the lobby)
  std::string location;   // the server that holds it
  std::uint64_t order = 0;  // creation order, for random joins and the lobby list
};

class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;
  // Reserves a name for a new room; false when it is taken.
  virtual bool Claim(const std::string& name, const std::string& location) = 0;
  virtual void Update(const RoomInfo& info) = 0;
  virtual void Remove(const std::string& name) = 0;
  virtual std::optional<DirectoryEntry> Find(const std::string& name) const = 0;
  // The rooms shown in the lobby, oldest first.
  virtual std::vector<DirectoryEntry> Listed() const = 0;
  // The oldest open, visible room with a free seat.
  virtual std::optional<DirectoryEntry> FirstJoinable() const = 0;
  virtual std::size_t size() const = 0;
};

class LocalRoomDirectory : public RoomDirectory {
 public:
  bool Claim(const std::string& name, const std::string& location) override;
  void Update(const RoomInfo& info) override;
  void Remove(const std::string& name) override;
  std::optional<DirectoryEntry> Find(const std::string& name) const override;
  std::vector<DirectoryEntry> Listed() const override;
  std::optional<DirectoryEntry> FirstJoinable() const override;
  std::size_t size() const override { return rooms_.size(); }

 private:
  std::map<std::string, DirectoryEntry> rooms_;
  std::uint64_t order_ = 0;
};

// What a listing shows: a room with players that is open and visible.
bool IsListed(const RoomInfo& info);
bool IsJoinable(const RoomInfo& info);

}  // namespace pr::server
