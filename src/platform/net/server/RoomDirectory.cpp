/*
 * Keeps the in-process table of rooms by name and answers which of them the lobby may list and a
 * random join may take; a name is claimed first, then updated, and at last removed.
 */
#include "platform/net/server/RoomDirectory.h"

#include <algorithm>

namespace pr::server {

bool IsListed(const RoomInfo& info) { return info.isOpen && info.isVisible && info.playerCount > 0; }

bool IsJoinable(const RoomInfo& info) {
  // A maximum of 0 means no limit; with a maximum of 4, three players pass and four do not.
  return IsListed(info) && (info.maxPlayers == 0 || info.playerCount < info.maxPlayers);
}

bool LocalRoomDirectory::Claim(const std::string& name, const std::string& location) {
  if (rooms_.count(name)) return false;
  DirectoryEntry& e = rooms_[name];
  e.info.name = name;
  e.info.removedFromList = true;  // not shown until its first player is in
  e.location = location;
  e.order = ++order_;
  return true;
}

void LocalRoomDirectory::Update(const RoomInfo& info) {
  // An unclaimed name is ignored, so an update never creates a room; location and order stay as
  // Claim set them.
  auto it = rooms_.find(info.name);
  if (it != rooms_.end()) it->second.info = info;
}

void LocalRoomDirectory::Remove(const std::string& name) { rooms_.erase(name); }

std::optional<DirectoryEntry> LocalRoomDirectory::Find(const std::string& name) const {
  auto it = rooms_.find(name);
  if (it == rooms_.end()) return std::nullopt;
  return it->second;
}

std::vector<DirectoryEntry> LocalRoomDirectory::Listed() const {
  std::vector<DirectoryEntry> out;
  for (const auto& [name, e] : rooms_)
    if (IsListed(e.info)) out.push_back(e);
  // The map runs by name, so creation order needs a sort.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
  return out;
}

std::optional<DirectoryEntry> LocalRoomDirectory::FirstJoinable() const {
  const DirectoryEntry* best = nullptr;
  for (const auto& [name, e] : rooms_)
    if (IsJoinable(e.info) && (!best || e.order < best->order)) best = &e;
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace pr::server
