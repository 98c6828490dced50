#pragma once
// A loaded Detour navmesh with its query object.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/nav/NavMeshBuilder.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace pr {

class NavMesh {
 public:
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // nullptr with `error` set when the data is not a navmesh this build can read.
  static std::unique_ptr<NavMesh> FromData(const NavMeshBytes& data, std::string& error);

  dtNavMesh& mesh() const { return *mesh_; }
  dtNavMeshQuery& query() const { return *query_; }
  const dtQueryFilter& filter() const { return *filter_; }
  int polyCount() const;

  // The nearest point on the mesh within `halfExtents` of `p`; false when there is none.
  bool Nearest(const Vec3& p, const Vec3& halfExtents, Vec3& onMesh, unsigned int* poly = nullptr) const;
  // The corners of the shortest path, start and end included; false when either end is off
  // the mesh. `partial` is set when the end cannot be reached and the path stops short.
  bool FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners, bool* partial = nullptr) const;

 private:
  NavMesh() = default;
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  std::unique_ptr<dtQueryFilter> filter_;
};

float PathLength(const std::vector<Vec3>& corners);

}  // namespace pr
