/*
 * Converts between Euler degrees and quaternions and builds rotations that face a direction.
 * QuatFromEuler composes y * x * z, and EulerFromQuat reads the angles from the matrix of that
 * same product, so the order can't change in one alone.
 */
#include "platform/core/Math.h"

#include <cmath>

namespace pr {

namespace {
// fmod keeps the sign: -90 stays -90 and becomes 270. A tiny negative such as -1e-6 rounds to
// exactly 360 when 360 is added, which the second test turns into 0.
float Wrap360(float deg) {
  float d = std::fmod(deg, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 360.0f) d -= 360.0f;
  return d;
}
}  // namespace

Quat QuatFromEuler(const Vec3& degrees) {
  const Vec3 r = glm::radians(degrees);
  const Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
  const Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
  const Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
  return glm::normalize(qy * qx * qz);
}

Vec3 EulerFromQuat(const Quat& qIn) {
  const Quat q = glm::normalize(qIn);
  // Rotation matrix of y * x * z; read x from its (1,2) entry.
  const glm::mat3 m = glm::mat3_cast(q);
  // glm is column-major: m[col][row].
  const float sinX = -m[2][1];
  float x, y, z;
  // Beyond about 89.2 degrees of x, y and z turn about nearly the same axis and can't be told
  // apart. z is set to 0 and y takes the whole turn: (90, 30, 10) reads back as (90, 20, 0).
  if (std::fabs(sinX) > 0.9999f) {
    x = std::copysign(glm::half_pi<float>(), sinX);
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  } else {
    x = std::asin(glm::clamp(sinX, -1.0f, 1.0f));
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  }
  Vec3 out(glm::degrees(x), glm::degrees(y), glm::degrees(z));
  // Snap values that are a rounding away from a whole degree, so 90 reads 90.
  for (int i = 0; i < 3; ++i) {
    float w = Wrap360(out[i]);
    float r = std::round(w);
    // Wrapped again because 359.9995 rounds to 360, which must read 0.
    if (std::fabs(w - r) < 1e-3f) w = Wrap360(r);
    out[i] = w;
  }
  return out;
}

Quat QuatLookRotation(const Vec3& forward, const Vec3& up) {
  if (glm::length(forward) < 1e-6f) return QuatIdentity();
  const Vec3 f = glm::normalize(forward);
  Vec3 r = glm::cross(up, f);
  // With up parallel to forward the cross product vanishes, so the x axis stands in for up.
  // Looking straight up then gives (0, 0, 1) as right.
  if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(1, 0, 0), f);
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  // The columns are the images of x, y and z, so Forward() of the result is f; u replaces up to
  // keep them perpendicular.
  glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

}  // namespace pr
