/*
 * Turns world-space triangles and off-mesh links into the bytes of one Detour tile, and computes
 * the hash that names such a build. The build is a chain of stages sharing one NavBuild: input
 * checks, configuration, height field, regions, polygons, tile data. Each stage reads what earlier
 * ones left there, so their order is fixed, and the first to fail writes the error and ends the
 * chain. The hash is computed separately from the same geometry and settings, so a caller can look
 * for a stored result before paying for a build.
 */
#include "platform/nav/NavMeshBuilder.h"

#define XXH_INLINE_ALL  // header only: nothing more to link or load at start
#include <xxhash.h>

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

constexpr unsigned short kWalkFlag = 1;

// Recast objects come from its rcAlloc functions and must go back through the matching rcFree; the
// pointer type picks the overload.
struct RcDelete {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <typename T>
using RcPtr = std::unique_ptr<T, RcDelete>;

// Puts the separator before each entry but the first: "a" and "b" give "a; b", and an empty list
// gives an empty string.
std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : "; ") + s;
  return out;
}

}  // namespace

std::uint64_t HashBytes(const void* data, std::size_t size, std::uint64_t seed) {
  return XXH3_64bits_withSeed(data, size, seed);
}

// Each step seeds the next, so the order of the calls is part of the hash. A new input that
// affects the build must be added here, or a cached navmesh would survive a change to it. A link's
// owner is left out because it never reaches the tile data.
std::uint64_t NavContentHash(const NavGeometry& g, const NavBuildSettings& s) {
  std::uint64_t h = HashBytes(&kBuildFormat, sizeof kBuildFormat);
  // The floats are hashed by their bits, so even 0.0 and -0.0 give different hashes; that costs a
  // needless rebuild, not a wrong match.
  const float settings[] = {s.cellSize,         s.cellHeight,      s.agentRadius,   s.agentHeight,
                            s.agentMaxClimb,    s.agentMaxSlope,   s.regionMinSize, s.regionMergeSize,
                            s.edgeMaxLen,       s.edgeMaxError,    s.detailSampleDist,
                            s.detailSampleMaxError};
  h = HashBytes(settings, sizeof settings, h);
  // The lengths fix where one array ends and the next begins.
  const std::uint64_t counts[] = {g.vertices.size(), g.triangles.size(), g.links.size()};
  h = HashBytes(counts, sizeof counts, h);
  h = HashBytes(g.vertices.data(), g.vertices.size() * sizeof(float), h);
  h = HashBytes(g.triangles.data(), g.triangles.size() * sizeof(int), h);
  for (const NavLinkDef& l : g.links) {
    const float f[] = {l.start.x, l.start.y, l.start.z, l.end.x, l.end.y, l.end.z, l.radius};
    h = HashBytes(f, sizeof f, h);
    const unsigned char dir = l.bidirectional ? 1 : 0;
    h = HashBytes(&dir, 1, h);
  }
  return h;
}

namespace {

// What the build's stages share: the input, Recast's configuration, and each stage's result.
struct NavBuild {
  const NavGeometry& g;
  const NavBuildSettings& s;
  std::string& error;
  int nverts = 0, ntris = 0;
  rcConfig cfg{};
  // False turns off Recast's logging and timers, so the texts passed to Fail are what a caller
  // learns of a failure.
  rcContext ctx{false};
  RcPtr<rcHeightfield> solid{};
  RcPtr<rcCompactHeightfield> chf{};
  RcPtr<rcContourSet> cset{};
  RcPtr<rcPolyMesh> pmesh{};
  RcPtr<rcPolyMeshDetail> dmesh{};

  bool Fail(std::string why) {
    error = std::move(why);
    return false;
  }
};

bool CheckInput(NavBuild& b) {
  const NavGeometry& g = b.g;
  // Comes first because Configure divides by cellSize and cellHeight.
  if (const auto faults = b.s.Check(); !faults.empty()) return b.Fail("impossible settings: " + Join(faults));
  if (g.empty()) return b.Fail("no walkable surface: the scene has no solid static colliders");
  b.nverts = static_cast<int>(g.vertexCount());
  b.ntris = static_cast<int>(g.triangleCount());
  // Recast indexes the vertex array without checking, so a bad index would read outside it.
  for (int idx : g.triangles)
    if (idx < 0 || idx >= b.nverts)
      return b.Fail("a triangle names vertex " + std::to_string(idx) + " of " + std::to_string(b.nverts));
  // A NaN or infinity would spoil the bounds, and with them the grid size, which is converted to
  // int.
  for (float f : g.vertices)
    if (!std::isfinite(f)) return b.Fail("the geometry holds a coordinate that is not a finite number");
  return true;
}

// Recast's configuration from the settings, over the geometry's bounds.
bool Configure(NavBuild& b) {
  const NavBuildSettings& s = b.s;
  rcConfig& cfg = b.cfg;
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // Recast wants these in whole cells. Height and radius round up so the agent never gets less
  // room than asked, and climb rounds down so no higher step is allowed. With the defaults: 2.0 /
  // 0.2 = 10, 0.6 / 0.2 = 3, and 0.4 / 0.3 = 1.33 becomes 2.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLen / s.cellSize);
  cfg.maxSimplificationError = s.edgeMaxError;
  // The settings give the side of a square and Recast wants its area in cells: 8 becomes 64, which
  // is 2.4 m by 2.4 m at the default cell size.
  cfg.minRegionArea = static_cast<int>(s.regionMinSize * s.regionMinSize);
  cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize * s.regionMergeSize);
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  // Zero makes Recast skip the extra height samples; otherwise cells become metres, by default 0.3
  // * 6 = 1.8.
  cfg.detailSampleDist = s.detailSampleDist < 0.9f ? 0.0f : s.cellSize * s.detailSampleDist;
  cfg.detailSampleMaxError = s.cellHeight * s.detailSampleMaxError;
  rcCalcBounds(b.g.vertices.data(), b.nverts, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // Widened before multiplying, since the product of two ints could overflow. The limit is reached
  // by a square of about 6,324 cells a side, or 1,897 m at 0.3 m cells.
  if (static_cast<long long>(cfg.width) * cfg.height > kMaxCells)
    return b.Fail("the course spans " + std::to_string(cfg.width) + " x " + std::to_string(cfg.height) +
                  " cells; raise cellSize");
  return true;
}

// The walkable triangles into a height field, filtered for what an agent can stand on.
bool Rasterize(NavBuild& b) {
  const rcConfig& cfg = b.cfg;
  b.solid.reset(rcAllocHeightfield());
  if (!b.solid || !rcCreateHeightfield(&b.ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return b.Fail("out of memory for the height field");
  // Zero means not walkable. Marking changes only triangles within the slope limit; the steeper
  // ones are still rasterized, so they stand as obstacles.
  std::vector<unsigned char> areas(static_cast<std::size_t>(b.ntris), 0);
  rcMarkWalkableTriangles(&b.ctx, cfg.walkableSlopeAngle, b.g.vertices.data(), b.nverts, b.g.triangles.data(), b.ntris,
                          areas.data());
  if (!rcRasterizeTriangles(&b.ctx, b.g.vertices.data(), b.nverts, b.g.triangles.data(), areas.data(), b.ntris,
                            *b.solid, cfg.walkableClimb))
    return b.Fail("could not rasterize the geometry");
  // This filter can make spans walkable again, so it runs before the ledge filter, whose result it
  // would otherwise undo.
  rcFilterLowHangingWalkableObstacles(&b.ctx, cfg.walkableClimb, *b.solid);
  rcFilterLedgeSpans(&b.ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
  rcFilterWalkableLowHeightSpans(&b.ctx, cfg.walkableHeight, *b.solid);
  return true;
}

// The compact height field, eroded by the agent's radius and split into regions.
bool BuildRegions(NavBuild& b) {
  const rcConfig& cfg = b.cfg;
  b.chf.reset(rcAllocCompactHeightfield());
  if (!b.chf || !rcBuildCompactHeightfield(&b.ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid, *b.chf))
    return b.Fail("could not build the compact height field");
  // Later stages read only the compact field, so the larger one is freed early to keep peak memory
  // down.
  b.solid.reset();
  // Erosion must precede the distance field and regions, which are computed from the area it
  // leaves. Afterwards the mesh edge marks how far an agent's centre may go, not its side.
  if (!rcErodeWalkableArea(&b.ctx, cfg.walkableRadius, *b.chf)) return b.Fail("could not erode the walkable area");
  if (!rcBuildDistanceField(&b.ctx, *b.chf)) return b.Fail("could not build the distance field");
  // The border size is 0 because a single tile has no neighbours to overlap.
  if (!rcBuildRegions(&b.ctx, *b.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    return b.Fail("could not build the regions");
  return true;
}

// The regions' contours, their polygons and the detail mesh that gives their heights.
bool BuildPolygons(NavBuild& b) {
  const rcConfig& cfg = b.cfg;
  b.cset.reset(rcAllocContourSet());
  if (!b.cset || !rcBuildContours(&b.ctx, *b.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.cset))
    return b.Fail("could not build the contours");
  b.pmesh.reset(rcAllocPolyMesh());
  if (!b.pmesh || !rcBuildPolyMesh(&b.ctx, *b.cset, cfg.maxVertsPerPoly, *b.pmesh))
    return b.Fail("could not build the polygon mesh");
  // Geometry that passed the empty check can still end here, for instance when it is all too steep
  // or too narrow after erosion.
  if (b.pmesh->npolys == 0) return b.Fail("no walkable surface: no floor is wide and flat enough for an agent");
  // Polygons store vertex indices in 16 bits, and Detour refuses a tile at this count; catching it
  // here gives a message that names the remedy.
  if (b.pmesh->nverts >= 0xffff) return b.Fail("the navmesh has too many vertices for one tile; raise cellSize");
  b.dmesh.reset(rcAllocPolyMeshDetail());
  if (!b.dmesh ||
      !rcBuildPolyMeshDetail(&b.ctx, *b.pmesh, *b.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *b.dmesh))
    return b.Fail("could not build the detail mesh");
  // Poly flags must be non-zero or the default query filter drops the poly.
  for (int i = 0; i < b.pmesh->npolys; ++i) {
    b.pmesh->flags[i] = kWalkFlag;
    // Area 0 is also what the links get, so a filter's area costs treat floor and links alike.
    if (b.pmesh->areas[i] == RC_WALKABLE_AREA) b.pmesh->areas[i] = 0;
  }
  return true;
}

// The off-mesh links as Detour's create parameters take them.
struct LinkArrays {
  // Parallel arrays with one entry per link, except verts, which holds six floats: start, then
  // end.
  std::vector<float> verts, rad;
  std::vector<unsigned char> dir, area;
  std::vector<unsigned short> flags;
  std::vector<unsigned int> ids;

  LinkArrays(const std::vector<NavLinkDef>& links, const NavBuildSettings& s) {
    for (std::size_t i = 0; i < links.size(); ++i) {
      const NavLinkDef& l = links[i];
      verts.insert(verts.end(), {l.start.x, l.start.y, l.start.z, l.end.x, l.end.y, l.end.z});
      // Zero or less means no radius was given; the default settings then yield 2 * 0.4 + 2 * 0.3
      // = 1.4 m.
      rad.push_back(l.radius > 0.0f ? l.radius : s.DefaultLinkRadius());
      dir.push_back(l.bidirectional ? DT_OFFMESH_CON_BIDIR : 0);
      area.push_back(0);
      flags.push_back(kWalkFlag);
      // The id stored in the tile is the link's index in the geometry's list.
      ids.push_back(static_cast<unsigned int>(i));
    }
  }
};

// Detour's tile data from the polygons, the detail mesh and the links.
bool CreateData(NavBuild& b, NavMeshBytes& out) {
  const rcPolyMesh& pmesh = *b.pmesh;
  const rcPolyMeshDetail& dmesh = *b.dmesh;
  const NavBuildSettings& s = b.s;
  // The parameters below hold raw pointers into these arrays, so they must live until
  // dtCreateNavMeshData returns.
  LinkArrays links(b.g.links, s);
  dtNavMeshCreateParams p{};
  p.verts = pmesh.verts;
  p.vertCount = pmesh.nverts;
  p.polys = pmesh.polys;
  p.polyAreas = pmesh.areas;
  p.polyFlags = pmesh.flags;
  p.polyCount = pmesh.npolys;
  p.nvp = pmesh.nvp;
  p.detailMeshes = dmesh.meshes;
  p.detailVerts = dmesh.verts;
  p.detailVertsCount = dmesh.nverts;
  p.detailTris = dmesh.tris;
  p.detailTriCount = dmesh.ntris;
  p.offMeshConVerts = links.verts.data();
  p.offMeshConRad = links.rad.data();
  p.offMeshConDir = links.dir.data();
  p.offMeshConAreas = links.area.data();
  p.offMeshConFlags = links.flags.data();
  p.offMeshConUserID = links.ids.data();
  p.offMeshConCount = static_cast<int>(b.g.links.size());
  // Detour takes these in metres, so they come from the settings and not from the cell counts in
  // the configuration.
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentMaxClimb;
  rcVcopy(p.bmin, pmesh.bmin);
  rcVcopy(p.bmax, pmesh.bmax);
  p.cs = b.cfg.cs;
  p.ch = b.cfg.ch;
  // The tree lets Detour find polygons in a box without testing every one in the tile.
  p.buildBvTree = true;

  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) return b.Fail("could not create the navmesh data");
  out.assign(data, data + size);
  // Detour allocated the buffer, so its own dtFree must release it once the bytes are copied.
  dtFree(data);
  return true;
}

}  // namespace

bool BuildNavMeshData(const NavGeometry& g, const NavBuildSettings& s, NavMeshBytes& out, std::string& error) {
  // Only the last stage fills the output, so after a failure it is empty and holds no earlier
  // navmesh.
  out.clear();
  NavBuild b{g, s, error};
  return CheckInput(b) && Configure(b) && Rasterize(b) && BuildRegions(b) && BuildPolygons(b) && CreateData(b, out);
}

}  // namespace pr
