/*
 * Turns serialized Detour tile data into a queryable mesh and answers nearest-point and path
 * queries on it. FromData validates the bytes, gives the mesh its own copy and sets up the query
 * and a filter that accepts every non-zero polygon flag. FindPath snaps both ends with Nearest,
 * searches a polygon corridor and then pulls it straight into corners, which PathLength can
 * measure.
 */
#include "platform/nav/NavMesh.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstring>

namespace pr {

namespace {
constexpr int kQueryNodes = 4096;
// A corridor cut off at this length no longer ends in the target's polygon, so FindPath reports it
// as partial.
constexpr int kMaxPathPolys = 1024;
constexpr int kMaxCorners = 512;

// The byte size the header's counts call for, as dtNavMesh::addTile lays the data out;
// data whose size differs is not read at all.
bool SizeMatches(const dtMeshHeader& h, std::size_t size) {
  // Negative counts go first: converted to std::size_t they would become huge and the sum below
  // would mean nothing.
  if (h.vertCount < 0 || h.polyCount < 0 || h.maxLinkCount < 0 || h.detailMeshCount < 0 || h.detailVertCount < 0 ||
      h.detailTriCount < 0 || h.bvNodeCount < 0 || h.offMeshConCount < 0)
    return false;
  // Rounds up to a multiple of four, as each section of the tile is padded: 13 becomes 16, 16
  // stays 16.
  auto a4 = [](std::size_t x) { return (x + 3) & ~std::size_t{3}; };
  const std::size_t need = a4(sizeof(dtMeshHeader)) + a4(sizeof(float) * 3 * h.vertCount) +
                           a4(sizeof(dtPoly) * h.polyCount) + a4(sizeof(dtLink) * h.maxLinkCount) +
                           a4(sizeof(dtPolyDetail) * h.detailMeshCount) + a4(sizeof(float) * 3 * h.detailVertCount) +
                           a4(4 * static_cast<std::size_t>(h.detailTriCount)) + a4(sizeof(dtBVNode) * h.bvNodeCount) +
                           a4(sizeof(dtOffMeshConnection) * h.offMeshConCount);
  return need == size;
}
}  // namespace

NavMesh::~NavMesh() {
  // The query points into the mesh, so it goes first. Either pointer may be null when FromData
  // gives up halfway.
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
}

std::unique_ptr<NavMesh> NavMesh::FromData(const NavMeshBytes& data, std::string& error) {
  // The comma operator sets the message and then yields the null result; the later checks do the
  // same.
  if (data.size() < sizeof(dtMeshHeader)) return error = "navmesh data too short", nullptr;
  dtMeshHeader header;
  std::memcpy(&header, data.data(), sizeof header);
  if (header.magic != DT_NAVMESH_MAGIC) return error = "not navmesh data", nullptr;
  if (header.version != DT_NAVMESH_VERSION) return error = "navmesh data of another version", nullptr;
  if (!SizeMatches(header, data.size())) return error = "navmesh data of the wrong size", nullptr;

  std::unique_ptr<NavMesh> m(new NavMesh());
  m->mesh_ = dtAllocNavMesh();
  m->query_ = dtAllocNavMeshQuery();
  if (!m->mesh_ || !m->query_) return error = "out of memory for the navmesh", nullptr;
  // DT_TILE_FREE_DATA makes the mesh release this block with dtFree, so it must come from dtAlloc
  // and cannot be the caller's vector.
  auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(data.size()), DT_ALLOC_PERM));
  if (!copy) return error = "out of memory for the navmesh", nullptr;
  std::memcpy(copy, data.data(), data.size());
  // On failure the mesh has not taken the block over, so it is freed here.
  if (dtStatusFailed(m->mesh_->init(copy, static_cast<int>(data.size()), DT_TILE_FREE_DATA))) {
    dtFree(copy);
    return error = "Detour refused the navmesh data", nullptr;
  }
  if (dtStatusFailed(m->query_->init(m->mesh_, kQueryNodes))) return error = "could not set up navmesh queries", nullptr;
  m->filter_ = std::make_unique<dtQueryFilter>();
  m->filter_->setIncludeFlags(0xffff);
  m->filter_->setExcludeFlags(0);
  return m;
}

int NavMesh::polyCount() const {
  // The cast picks the public const overload of getTile. Tile 0 is the whole mesh, since init was
  // given a single tile.
  const dtMeshTile* t = static_cast<const dtNavMesh*>(mesh_)->getTile(0);
  return t && t->header ? t->header->polyCount : 0;
}

bool NavMesh::Nearest(const Vec3& p, const Vec3& halfExtents, Vec3& onMesh, unsigned int* poly) const {
  dtPolyRef ref = 0;
  float nearest[3];
  // Detour reports success with a zero reference when the box touches no polygon. The box only
  // selects polygons, so the point found may lie outside it; callers needing a strict distance
  // measure again.
  if (dtStatusFailed(query_->findNearestPoly(&p.x, &halfExtents.x, filter_.get(), &ref, nearest)) || !ref)
    return false;
  onMesh = Vec3(nearest[0], nearest[1], nearest[2]);
  if (poly) *poly = ref;
  return true;
}

bool NavMesh::FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners, bool* partial) const {
  corners.clear();
  const Vec3 ext(2.0f, 4.0f, 2.0f);
  Vec3 a, b;
  dtPolyRef ra = 0, rb = 0;
  if (!Nearest(from, ext, a, &ra) || !Nearest(to, ext, b, &rb)) return false;
  dtPolyRef path[kMaxPathPolys];
  int n = 0;
  const dtStatus st = query_->findPath(ra, rb, &a.x, &b.x, filter_.get(), path, &n, kMaxPathPolys);
  if (dtStatusFailed(st) || n == 0) return false;
  Vec3 end = b;
  const bool isPartial = path[n - 1] != rb;
  // The target's polygon was not reached, so the path ends at the point of the last reached
  // polygon closest to the target.
  if (isPartial) query_->closestPointOnPoly(path[n - 1], &b.x, &end.x, nullptr);
  if (partial) *partial = isPartial;
  float straight[kMaxCorners * 3];
  int ns = 0;
  if (dtStatusFailed(query_->findStraightPath(&a.x, &end.x, path, n, straight, nullptr, nullptr, &ns, kMaxCorners)))
    return false;
  for (int i = 0; i < ns; ++i) corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
  return !corners.empty();
}

float PathLength(const std::vector<Vec3>& corners) {
  float d = 0.0f;
  // Corners (0,0,0), (3,0,4), (3,2,4) give 5 + 2 = 7; fewer than two give 0.
  for (std::size_t i = 1; i < corners.size(); ++i) d += glm::length(corners[i] - corners[i - 1]);
  return d;
}

}  // namespace pr
