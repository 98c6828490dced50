/*
 * Holds the rooms of one process in a map by name and answers inside the call itself. Claim makes
 * an entry that is hidden at first, Update replaces its listing, and Listed and All copy entries
 * out, sorted by the number Claim gave them.
 */
#include "platform/net/server/RoomDirectory.h"

#include <algorithm>

namespace pr::server {

bool IsListed(const RoomInfo& info) { return info.isOpen && info.isVisible && info.playerCount > 0; }

bool IsJoinable(const RoomInfo& info) {
  // A maxPlayers of 0 means no limit. With 4, a room of 3 can be joined and one of 4 cannot.
  return IsListed(info) && (info.maxPlayers == 0 || info.playerCount < info.maxPlayers);
}

std::vector<DirectoryEntry> OldestFirst(const std::map<std::string, DirectoryEntry>& rooms,
                                        bool (*keep)(const RoomInfo&)) {
  std::vector<DirectoryEntry> out;
  for (const auto& [name, e] : rooms)
    if (!keep || keep(e.info)) out.push_back(e);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
  return out;
}

void LocalRoomDirectory::Claim(const std::string& name, const std::string& location, ClaimDone done) {
  if (rooms_.count(name)) {
    done(ClaimResult{ClaimOutcome::Taken, rooms_[name].location, {}});
    return;
  }
  DirectoryEntry& e = rooms_[name];
  e.info.name = name;
  e.info.removedFromList = true;  // not shown until its first player is in
  e.location = location;
  e.order = ++order_;
  done(ClaimResult{ClaimOutcome::Claimed, location, {}});
}

void LocalRoomDirectory::Update(const RoomInfo& info) {
  auto it = rooms_.find(info.name);
  // An update for a name that is not claimed is dropped, so a late one cannot bring a removed room
  // back.
  if (it != rooms_.end()) it->second.info = info;
}

void LocalRoomDirectory::Remove(const std::string& name) { rooms_.erase(name); }

std::optional<DirectoryEntry> LocalRoomDirectory::Find(const std::string& name) const {
  auto it = rooms_.find(name);
  if (it == rooms_.end()) return std::nullopt;
  return it->second;
}

std::vector<DirectoryEntry> LocalRoomDirectory::Listed() const { return OldestFirst(rooms_, IsListed); }

std::vector<DirectoryEntry> LocalRoomDirectory::All() const { return OldestFirst(rooms_, nullptr); }

}  // namespace pr::server
