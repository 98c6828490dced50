/*
 * Runs the Recast pipeline over world triangles and packs the result as one Detour tile, and
 * hashes the same inputs to identify a build. Triangles become a voxel height field, then a
 * compact field that is filtered, eroded and split into regions, then contours, polygons and a
 * detail mesh; each stage reads what the previous one produced, so their order is fixed. Links are
 * added only at the end, as off-mesh connections. Output is written only after every stage
 * succeeded, and stays empty otherwise.
 */
#include "platform/nav/NavMeshBuilder.h"

#include <Recast.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace pr {

namespace {

// Bump when the build changes in a way that makes older cached navmeshes wrong.
constexpr std::uint32_t kBuildFormat = 1;
// A single tile holds at most this many cells; beyond it the course needs a coarser cell.
constexpr long long kMaxCells = 40'000'000;

// Given to polygons and links alike; NavMesh's filter includes all flag bits, so any non-zero
// value passes it.
constexpr unsigned short kWalkFlag = 1;

// One overload per Recast type, so a single deleter serves every RcPtr and each early return frees
// what was built so far.
struct RcDelete {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <typename T>
using RcPtr = std::unique_ptr<T, RcDelete>;

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : "; ") + s;
  return out;
}

}  // namespace

std::uint64_t HashBytes(const void* data, std::size_t size, std::uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  // Starting from the seed lets calls be chained: hashing two blocks in turn equals hashing them
  // joined. A size of zero returns the seed without touching the pointer.
  std::uint64_t h = seed;
  for (std::size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

std::uint64_t NavContentHash(const NavGeometry& g, const NavBuildSettings& s) {
  std::uint64_t h = HashBytes(&kBuildFormat, sizeof kBuildFormat);
  const float settings[] = {s.cellSize,         s.cellHeight,      s.agentRadius,   s.agentHeight,
                            s.agentMaxClimb,    s.agentMaxSlope,   s.regionMinSize, s.regionMergeSize,
                            s.edgeMaxLen,       s.edgeMaxError,    s.detailSampleDist,
                            s.detailSampleMaxError};
  h = HashBytes(settings, sizeof settings, h);
  // The counts mark where each array ends; without them, bytes shifted from one array to the next
  // could give the same hash.
  const std::uint64_t counts[] = {g.vertices.size(), g.triangles.size(), g.links.size()};
  h = HashBytes(counts, sizeof counts, h);
  h = HashBytes(g.vertices.data(), g.vertices.size() * sizeof(float), h);
  h = HashBytes(g.triangles.data(), g.triangles.size() * sizeof(int), h);
  for (const NavLinkDef& l : g.links) {
    // Fields are copied out one by one so that neither padding nor the owner string enters the
    // hash; the owner is for messages and does not affect the mesh.
    const float f[] = {l.start.x, l.start.y, l.start.z, l.end.x, l.end.y, l.end.z, l.radius};
    h = HashBytes(f, sizeof f, h);
    const unsigned char dir = l.bidirectional ? 1 : 0;
    h = HashBytes(&dir, 1, h);
  }
  return h;
}

bool BuildNavMeshData(const NavGeometry& g, const NavBuildSettings& s, NavMeshBytes& out, std::string& error) {
  out.clear();
  if (const auto faults = s.Check(); !faults.empty()) return error = "impossible settings: " + Join(faults), false;
  if (g.empty()) return error = "no walkable surface: the scene has no solid static colliders", false;
  const int nverts = static_cast<int>(g.vertexCount());
  const int ntris = static_cast<int>(g.triangleCount());
  // Recast indexes the vertex array without checking, so bad indices must be stopped here. With 8
  // vertices, 7 is the last valid index.
  for (int idx : g.triangles)
    if (idx < 0 || idx >= nverts) return error = "a triangle names vertex " + std::to_string(idx) + " of " + std::to_string(nverts), false;
  // A NaN or infinity would spoil the bounds, and with them the grid size computed below.
  for (float f : g.vertices)
    if (!std::isfinite(f)) return error = "the geometry holds a coordinate that is not a finite number", false;

  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // World lengths become whole cells, rounded to the strict side: height and radius up, climb
  // down. With cells 0.2 high, a height of 1.9 gives 10 and a climb of 0.5 gives 2; with cells 0.3
  // wide, a radius of 0.5 gives 2.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLen / s.cellSize);
  cfg.maxSimplificationError = s.edgeMaxError;
  // The region sizes are edge lengths in cells, while Recast wants areas: 8 becomes 64 cells.
  cfg.minRegionArea = static_cast<int>(s.regionMinSize * s.regionMinSize);
  cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize * s.regionMergeSize);
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.detailSampleDist = s.detailSampleDist < 0.9f ? 0.0f : s.cellSize * s.detailSampleDist;
  cfg.detailSampleMaxError = s.cellHeight * s.detailSampleMaxError;
  rcCalcBounds(g.vertices.data(), nverts, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // Widened before multiplying, since 50,000 x 50,000 already exceeds an int. The check comes
  // before the height field is allocated.
  if (static_cast<long long>(cfg.width) * cfg.height > kMaxCells)
    return error = "the course spans " + std::to_string(cfg.width) + " x " + std::to_string(cfg.height) +
                   " cells; raise cellSize",
           false;

  rcContext ctx(false);
  RcPtr<rcHeightfield> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return error = "out of memory for the height field", false;
  // Zero means not walkable. The marking call only raises triangles within the slope limit, so
  // steep ones keep the zero and still rasterize as obstacles.
  std::vector<unsigned char> areas(static_cast<std::size_t>(ntris), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.vertices.data(), nverts, g.triangles.data(), ntris,
                          areas.data());
  if (!rcRasterizeTriangles(&ctx, g.vertices.data(), nverts, g.triangles.data(), areas.data(), ntris, *solid,
                            cfg.walkableClimb))
    return error = "could not rasterize the geometry", false;
  // This filter makes low obstacles such as kerbs walkable again, so it runs before the two that
  // take walkability away; run later, it could undo their work.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  RcPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    return error = "could not build the compact height field", false;
  // The compact field holds all that the later stages need, so the large voxel field is released
  // early.
  solid.reset();
  // Pulls the walkable area back from walls and edges by the agent's radius, so the mesh describes
  // where an agent's centre may be. It must precede the distance field and regions, which are
  // computed from what remains.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return error = "could not erode the walkable area", false;
  if (!rcBuildDistanceField(&ctx, *chf)) return error = "could not build the distance field", false;
  if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    return error = "could not build the regions", false;

  RcPtr<rcContourSet> cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
    return error = "could not build the contours", false;
  RcPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
    return error = "could not build the polygon mesh", false;
  if (pmesh->npolys == 0)
    return error = "no walkable surface: no floor is wide and flat enough for an agent", false;
  // Polygons store vertex indices in 16 bits, with 0xffff reserved for an unused slot.
  if (pmesh->nverts >= 0xffff) return error = "the navmesh has too many vertices for one tile; raise cellSize", false;
  RcPtr<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return error = "could not build the detail mesh", false;

  for (int i = 0; i < pmesh->npolys; ++i) {
    // Poly flags must be non-zero or the default query filter drops the poly.
    pmesh->flags[i] = kWalkFlag;
    // Ordinary ground moves to area 0, the area the links get below, so the filter costs both
    // alike.
    if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->areas[i] = 0;
  }

  // Parallel arrays in the layout Detour expects: six floats per link in linkVerts, one entry per
  // link in the others.
  std::vector<float> linkVerts, linkRad;
  std::vector<unsigned char> linkDir, linkArea;
  std::vector<unsigned short> linkFlags;
  std::vector<unsigned int> linkIds;
  for (std::size_t i = 0; i < g.links.size(); ++i) {
    const NavLinkDef& l = g.links[i];
    linkVerts.insert(linkVerts.end(), {l.start.x, l.start.y, l.start.z, l.end.x, l.end.y, l.end.z});
    // A radius of zero or less asks for the default; NavSystem::CheckLinks applies the same rule
    // when it tests the ends.
    linkRad.push_back(l.radius > 0.0f ? l.radius : s.DefaultLinkRadius());
    linkDir.push_back(l.bidirectional ? DT_OFFMESH_CON_BIDIR : 0);
    linkArea.push_back(0);
    linkFlags.push_back(kWalkFlag);
    linkIds.push_back(static_cast<unsigned int>(i));
  }

  // These pointers are only borrowed, so the meshes and link arrays must live until
  // dtCreateNavMeshData has copied them into its own block.
  dtNavMeshCreateParams p{};
  p.verts = pmesh->verts;
  p.vertCount = pmesh->nverts;
  p.polys = pmesh->polys;
  p.polyAreas = pmesh->areas;
  p.polyFlags = pmesh->flags;
  p.polyCount = pmesh->npolys;
  p.nvp = pmesh->nvp;
  p.detailMeshes = dmesh->meshes;
  p.detailVerts = dmesh->verts;
  p.detailVertsCount = dmesh->nverts;
  p.detailTris = dmesh->tris;
  p.detailTriCount = dmesh->ntris;
  p.offMeshConVerts = linkVerts.data();
  p.offMeshConRad = linkRad.data();
  p.offMeshConDir = linkDir.data();
  p.offMeshConAreas = linkArea.data();
  p.offMeshConFlags = linkFlags.data();
  p.offMeshConUserID = linkIds.data();
  p.offMeshConCount = static_cast<int>(g.links.size());
  // Detour takes the agent's sizes in world units, not the cell counts used in cfg.
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentMaxClimb;
  rcVcopy(p.bmin, pmesh->bmin);
  rcVcopy(p.bmax, pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;

  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) return error = "could not create the navmesh data", false;
  // The block belongs to Detour's allocator, so it is copied into the caller's vector and given
  // back with dtFree.
  out.assign(data, data + size);
  dtFree(data);
  return true;
}

}  // namespace pr
