#pragma once
// Navmesh data on disk, one file per content hash: "<dir>/<16 hex digits>.navmesh". The file
// name comes from the hash alone, never from scene or object names. A file is used only when
// its header names the same hash and its payload checksum matches; anything else is treated
// as missing (and rebuilt). Writes go to a temporary file renamed into place, so a reader
// never sees half a file.
#include <cstdint>
#include <string>

#include "platform/nav/NavMeshBuilder.h"

namespace pr {

class NavMeshCache {
 public:
  explicit NavMeshCache(std::string directory) : dir_(std::move(directory)) {}

  const std::string& directory() const { return dir_; }
  std::string PathFor(std::uint64_t hash) const;
  // False when there is no usable file; `error` says why when a file was there but refused.
  bool Load(std::uint64_t hash, NavMeshBytes& out, std::string& error) const;
  bool Save(std::uint64_t hash, const NavMeshBytes& data, std::string& error) const;

 private:
  std::string dir_;
};

}  // namespace pr
