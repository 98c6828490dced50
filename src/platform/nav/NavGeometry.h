#pragma once
// The triangles and links a navmesh is built from, in world space.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace pr {

struct NavLinkDef {
  Vec3 start{0.0f};
  Vec3 end{0.0f};
  float radius = 0.0f;
  bool bidirectional = true;
  std::string owner;  // object path, for messages
};

struct NavGeometry {
  std::vector<float> vertices;  // x, y, z per vertex
  std::vector<int> triangles;   // three vertex indices per triangle
  std::vector<NavLinkDef> links;

  // A box of half extents `half` around `center`, turned by `rotation`.
  void AddBox(const Vec3& center, const Vec3& half, const Quat& rotation);
  // A sphere, as a coarse polyhedron.
  void AddSphere(const Vec3& center, float radius);
  // A capsule along `axis` (unit), `height` end to end including the caps.
  void AddCapsule(const Vec3& center, const Vec3& axis, float radius, float height);
  void AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c);
  std::size_t vertexCount() const { return vertices.size() / 3; }
  std::size_t triangleCount() const { return triangles.size() / 3; }
  bool empty() const { return triangles.empty(); }
};

}  // namespace pr
