#pragma once
// Vector math used throughout: positions and directions are glm::vec3 in world units
// (y up), rotations are unit quaternions; Euler angles are degrees as the scene editor
// shows them, applied in z, x, y order.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace pr {

using Vec3 = glm::vec3;
using Quat = glm::quat;

inline Quat QuatIdentity() { return Quat(1.0f, 0.0f, 0.0f, 0.0f); }

// Degrees about x, y and z; applied z first, then x, then y.
Quat QuatFromEuler(const Vec3& degrees);
// The inverse of QuatFromEuler, each angle in [0, 360).
Vec3 EulerFromQuat(const Quat& q);
Quat QuatLookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));

inline Vec3 Forward(const Quat& q) { return q * Vec3(0, 0, 1); }
inline Vec3 Right(const Quat& q) { return q * Vec3(1, 0, 0); }
inline Vec3 Up(const Quat& q) { return q * Vec3(0, 1, 0); }

}  // namespace pr
