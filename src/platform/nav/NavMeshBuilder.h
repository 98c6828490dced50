#pragma once
// Builds Detour navmesh data with Recast from world triangles, and names a build by the
// hash of everything it depends on (so a cached navmesh is used only for the same input).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/nav/NavBuildSettings.h"
#include "platform/nav/NavGeometry.h"

namespace pr {

// Detour tile data, ready for dtNavMesh::init.
using NavMeshBytes = std::vector<unsigned char>;

// False with `error` set when the settings are impossible or there is no walkable surface.
bool BuildNavMeshData(const NavGeometry& geometry, const NavBuildSettings& settings, NavMeshBytes& out,
                      std::string& error);

// Changes whenever the geometry, the links, the settings or the build code's format change.
std::uint64_t NavContentHash(const NavGeometry& geometry, const NavBuildSettings& settings);

// XXH3 (64 bits) over bytes, seeded with `seed` (chain calls by passing the last result).
std::uint64_t HashBytes(const void* data, std::size_t size, std::uint64_t seed = 0);

}  // namespace pr
