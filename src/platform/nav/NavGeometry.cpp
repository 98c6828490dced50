/*
 * Turns simple shapes into triangles appended to one shared vertex and index list. Each shape
 * notes the indices of its own vertices as it adds them and builds its triangles from those, so
 * shapes can be added in any order. Spheres and capsules share one shell builder, a sphere being a
 * shell without a straight part.
 */
#include "platform/nav/NavGeometry.h"

#include <algorithm>
#include <cmath>

namespace pr {

namespace {
int AddVertex(NavGeometry& g, const Vec3& p) {
  const int i = static_cast<int>(g.vertexCount());
  g.vertices.insert(g.vertices.end(), {p.x, p.y, p.z});
  return i;
}
void AddTri(NavGeometry& g, int a, int b, int c) { g.triangles.insert(g.triangles.end(), {a, b, c}); }
}  // namespace

void NavGeometry::AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
  const int i = AddVertex(*this, a);
  AddVertex(*this, b);
  AddVertex(*this, c);
  AddTri(*this, i, i + 1, i + 2);
}

void NavGeometry::AddBox(const Vec3& center, const Vec3& half, const Quat& rotation) {
  const int base = static_cast<int>(vertexCount());
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the sign on x, y and z: corner 6 (binary 110) is -x, +y, +z. The face
    // table relies on this numbering.
    const Vec3 corner((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
    AddVertex(*this, center + rotation * corner);
  }
  // Counter-clockwise seen from outside (Recast takes the winding for the face normal).
  static const int kFaces[12][3] = {
      {2, 6, 7}, {2, 7, 3},  // +y
      {0, 1, 5}, {0, 5, 4},  // -y
      {1, 3, 7}, {1, 7, 5},  // +x
      {0, 4, 6}, {0, 6, 2},  // -x
      {4, 5, 7}, {4, 7, 6},  // +z
      {0, 2, 3}, {0, 3, 1},  // -z
  };
  for (const auto& f : kFaces) AddTri(*this, base + f[0], base + f[1], base + f[2]);
}

namespace {
// A latitude-longitude shell; `stretch` pushes the upper half up and the lower half down
// (a capsule's straight part).
void AddShell(NavGeometry& g, const Vec3& center, const Quat& orient, float radius, float stretch) {
  constexpr int kRings = 6, kSegments = 8;
  const int top = AddVertex(g, center + orient * Vec3(0, radius + stretch, 0));
  std::vector<int> rings;
  for (int r = 1; r < kRings; ++r) {
    const float phi = 3.14159265f * static_cast<float>(r) / kRings;
    // Rings 1 to 3 move up and 4 to 5 down, so the band between rings 3 and 4 spans the straight
    // part.
    const float y = std::cos(phi) * radius + (r <= kRings / 2 ? stretch : -stretch);
    const float ring = std::sin(phi) * radius;
    for (int s = 0; s < kSegments; ++s) {
      const float th = 2.0f * 3.14159265f * static_cast<float>(s) / kSegments;
      rings.push_back(AddVertex(g, center + orient * Vec3(std::cos(th) * ring, y, std::sin(th) * ring)));
    }
  }
  const int bottom = AddVertex(g, center + orient * Vec3(0, -radius - stretch, 0));
  // Here r counts from 0, and s wraps so that segment 8 is segment 0 again, closing the ring.
  auto at = [&](int r, int s) { return rings[static_cast<std::size_t>(r * kSegments + (s % kSegments))]; };
  for (int s = 0; s < kSegments; ++s) AddTri(g, top, at(0, s + 1), at(0, s));
  for (int r = 0; r + 1 < kRings - 1; ++r)
    for (int s = 0; s < kSegments; ++s) {
      AddTri(g, at(r, s), at(r, s + 1), at(r + 1, s + 1));
      AddTri(g, at(r, s), at(r + 1, s + 1), at(r + 1, s));
    }
  for (int s = 0; s < kSegments; ++s) AddTri(g, bottom, at(kRings - 2, s), at(kRings - 2, s + 1));
}
}  // namespace

void NavGeometry::AddSphere(const Vec3& center, float radius) { AddShell(*this, center, QuatIdentity(), radius, 0.0f); }

void NavGeometry::AddCapsule(const Vec3& center, const Vec3& axis, float radius, float height) {
  // `height` includes both caps: height 2 and radius 0.5 give 0.5 each way from the centre. A
  // height below twice the radius gives a plain sphere.
  const float straight = std::max(0.0f, height * 0.5f - radius);
  const Vec3 up(0, 1, 0);
  // This is the cosine of the angle only if `axis` has unit length. Near 1 no turn is needed, and
  // near -1 a fixed half turn about x is used, because the cross product shrinks to zero at both
  // ends and could not be normalized.
  const float d = glm::dot(up, axis);
  Quat orient = QuatIdentity();
  if (d < -0.9999f)
    orient = glm::angleAxis(3.14159265f, Vec3(1, 0, 0));
  else if (d < 0.9999f)
    orient = glm::angleAxis(std::acos(d), glm::normalize(glm::cross(up, axis)));
  AddShell(*this, center, orient, radius, straight);
}

}  // namespace pr
