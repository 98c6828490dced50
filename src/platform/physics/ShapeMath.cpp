#include "platform/physics/ShapeMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace pr::shape {
namespace {

// The squared distance from a point to the box: what lies outside the box on each axis.
float OutsideSquared(const Vec3& p, const Vec3& e) {
  float g = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float x = std::abs(p[i]) - e[i];
    if (x > 0.0f) g += x * x;
  }
  return g;
}

// Where on the segment (the parameter) it comes closest to the box, by the general search
// below; for an upright segment (axis exactly y: the character against the course) the same
// sums with the terms that are zero left out, so the result is the same to the bit.
[[gnu::always_inline]] inline float UprightBestT(const Segment& s, const Vec3& e) {
  // Wholly above the box (the character over the floor) or wholly below it: no face plane
  // cuts the segment, and the one piece's minimum is the end nearest the box. (Far out the
  // squared distance could overflow and the search would keep its start: not taken there.)
  constexpr float kFar = 1e18f;
  if (std::abs(s.centre.x) < kFar && std::abs(s.centre.y) < kFar && std::abs(s.centre.z) < kFar && s.half >= 0.0f &&
      s.half < kFar && e.y >= 0.0f && e.y < kFar) {
    if (s.centre.y - s.half > e.y) return -s.half;
    if (s.centre.y + s.half < -e.y) return s.half;
  }
  float cuts[4];
  int n = 0;
  cuts[n++] = -s.half;
  // The face planes y = -e.y and y = e.y, in order.
  const float low = -e.y - s.centre.y, high = e.y - s.centre.y;
  if (low > -s.half && low < s.half) cuts[n++] = low;
  if (high > -s.half && high < s.half) cuts[n++] = high;
  cuts[n++] = s.half;
  float bestT = 0.0f;
  float best = std::numeric_limits<float>::infinity();
  for (int k = 0; k + 1 < n; ++k) {
    const float a = cuts[k], b = cuts[k + 1];
    const float midY = s.centre.y + 0.5f * (a + b);
    const float side = midY > e.y ? 1.0f : (midY < -e.y ? -1.0f : 0.0f);
    float t = a;
    if (side != 0.0f) {
      float num = 0.0f;
      num += s.centre.y - side * e.y;
      t = std::clamp(-num, a, b);
    }
    const float g = OutsideSquared(Vec3(s.centre.x, s.centre.y + t, s.centre.z), e);
    if (g < best) {
      best = g;
      bestT = t;
    }
  }
  return bestT;
}

float GeneralBestT(const Segment& s, const Vec3& e) {
  // g(t), the squared distance of centre + t * axis to the box, is convex and quadratic
  // between the parameters where the point crosses a face plane: minimise it piece by piece.
  float cuts[8];
  int n = 0;
  cuts[n++] = -s.half;
  for (int i = 0; i < 3; ++i) {
    if (s.axis[i] == 0.0f) continue;
    for (float side : {-1.0f, 1.0f}) {
      const float t = (side * e[i] - s.centre[i]) / s.axis[i];
      if (t > -s.half && t < s.half) cuts[n++] = t;
    }
  }
  cuts[n++] = s.half;
  std::sort(cuts, cuts + n);
  float bestT = 0.0f;
  float best = std::numeric_limits<float>::infinity();
  for (int k = 0; k + 1 < n; ++k) {
    const float a = cuts[k], b = cuts[k + 1];
    const Vec3 mid = s.centre + s.axis * (0.5f * (a + b));
    float num = 0.0f, den = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float side = mid[i] > e[i] ? 1.0f : (mid[i] < -e[i] ? -1.0f : 0.0f);
      if (side == 0.0f) continue;
      num += s.axis[i] * (s.centre[i] - side * e[i]);
      den += s.axis[i] * s.axis[i];
    }
    const float t = den > 0.0f ? std::clamp(-num / den, a, b) : a;
    const float g = OutsideSquared(s.centre + s.axis * t, e);
    if (g < best) {
      best = g;
      bestT = t;
    }
  }
  return bestT;
}

bool Upright(const Segment& s) { return s.axis.x == 0.0f && s.axis.y == 1.0f && s.axis.z == 0.0f; }

// The closest points once the parameter of the segment's nearest point is known.
[[gnu::always_inline]] inline Closest SegmentBoxAt(const Segment& s, const Vec3& e, float bestT) {
  Closest c;
  Vec3 p = s.centre + s.axis * bestT;
  const Vec3 q = glm::clamp(p, -e, e);
  const Vec3 d = p - q;
  const float dist = glm::length(d);
  if (dist > 0.0f) {
    c.distance = dist;
    c.normal = d / dist;
    c.onOther = q;
    return c;
  }
  // Inside: out through the face nearest to the segment's point closest to the centre.
  const Vec3 mid = s.centre + s.axis * std::clamp(-glm::dot(s.centre, s.axis), -s.half, s.half);
  if (OutsideSquared(mid, e) == 0.0f) p = mid;
  int axis = 0;
  float depth = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 3; ++i) {
    const float left = e[i] - std::abs(p[i]);
    if (left < depth) {
      depth = left;
      axis = i;
    }
  }
  c.distance = -depth;
  c.normal = Vec3(0.0f);
  c.normal[axis] = p[axis] < 0.0f ? -1.0f : 1.0f;
  c.onOther = p;
  c.onOther[axis] = c.normal[axis] * e[axis];
  return c;
}

}  // namespace

Closest SegmentBox(const Segment& s, const Vec3& e) {
  return SegmentBoxAt(s, e, Upright(s) ? UprightBestT(s, e) : GeneralBestT(s, e));
}

Closest SegmentBoxGeneral(const Segment& s, const Vec3& e) { return SegmentBoxAt(s, e, GeneralBestT(s, e)); }

Closest SegmentPoint(const Segment& s, const Vec3& p) {
  const float t = std::clamp(glm::dot(p - s.centre, s.axis), -s.half, s.half);
  const Vec3 d = s.centre + s.axis * t - p;
  Closest c;
  c.distance = glm::length(d);
  c.normal = c.distance > 0.0f ? d / c.distance : Vec3(0.0f, 1.0f, 0.0f);
  c.onOther = p;
  return c;
}

float SegmentSegmentDistance(const Segment& a, const Segment& b) {
  // Closest points of two segments (Ericson, Real-Time Collision Detection 5.1.9), with the
  // segments as centre +- axis * half and unit axes.
  const Vec3 r = a.centre - b.centre;
  const float ab = glm::dot(a.axis, b.axis);
  const float ar = glm::dot(a.axis, r);
  const float br = glm::dot(b.axis, r);
  const float den = 1.0f - ab * ab;
  float s = den > 1e-6f ? std::clamp((ab * br - ar) / den, -a.half, a.half) : 0.0f;
  float t = ab * s + br;
  if (t < -b.half || t > b.half) {
    t = std::clamp(t, -b.half, b.half);
    s = std::clamp(ab * t - ar, -a.half, a.half);
  }
  return glm::length((a.centre + a.axis * s) - (b.centre + b.axis * t));
}

namespace {

// Conservative advancement: step by the gap over the closing speed along the contact
// normal until within touching distance, as Bullet's continuous convex collision does.
template <typename ClosestFn>
bool Advance(const Segment& s0, const Vec3& motion, float radius, ClosestFn closest, SweepResult& out) {
  constexpr float kTouch = 0.001f;
  constexpr int kMaxIterations = 64;
  Segment s = s0;
  Closest c = closest(s);
  float gap = c.distance - radius;
  if (-glm::dot(motion, c.normal) <= FLT_EPSILON) return false;  // moving away, or along
  float t = 0.0f;
  for (int i = 0; gap > kTouch; ++i) {
    const float closing = -glm::dot(motion, c.normal);
    if (closing <= FLT_EPSILON || i >= kMaxIterations) return false;
    const float next = t + gap / closing;
    if (!(next <= 1.0f) || next <= t) return false;
    t = next;
    s.centre = s0.centre + motion * t;
    c = closest(s);
    gap = c.distance - radius;
  }
  out.fraction = t;
  out.normal = c.normal;
  out.point = c.onOther;
  return true;
}

// Whether the segment, all the way along `motion`, stays farther than `radius` and a margin
// from the box on one of the box's axes. The advancement's distances err by far less than
// the margin, so it finds no contact then either.
bool ApartAlongAnAxis(const Segment& s, const Vec3& motion, const Vec3& e, float radius) {
  constexpr float kMargin = 0.005f;  // five times the touching distance
  for (int i = 0; i < 3; ++i) {
    const float reach = e[i] + radius + kMargin + std::abs(s.axis[i]) * s.half;
    const float a = s.centre[i], b = s.centre[i] + motion[i];
    if (std::min(a, b) > reach || std::max(a, b) < -reach) return true;
  }
  return false;
}

}  // namespace

bool SweepSegmentBox(const Segment& s, const Vec3& motion, const Vec3& e, float radius, SweepResult& out) {
  if (Upright(s)) {  // it stays upright as it moves
    // Moving straight up from wholly above the box (or down from below it): the closest
    // point's normal never faces the motion, so the advancement below would stop at once.
    // The common case of a step-up sweep over the floor.
    if (motion.x == 0.0f && motion.z == 0.0f &&
        ((motion.y > 0.0f && s.centre.y - s.half >= e.y) || (motion.y < 0.0f && s.centre.y + s.half <= -e.y)))
      return false;
    return Advance(s, motion, radius, [&](const Segment& at) { return SegmentBoxAt(at, e, UprightBestT(at, e)); }, out);
  }
  // Tilted against the box (a slope's frame), whose general closest points cost the most:
  // beside it all the way (stepping up or across over the slope it stands on) is no contact.
  if (ApartAlongAnAxis(s, motion, e, radius)) return false;
  return Advance(s, motion, radius, [&](const Segment& at) { return SegmentBox(at, e); }, out);
}

bool SweepSegmentBoxGeneral(const Segment& s, const Vec3& motion, const Vec3& e, float radius, SweepResult& out) {
  return Advance(s, motion, radius, [&](const Segment& at) { return SegmentBoxGeneral(at, e); }, out);
}

bool SweepSegmentPoint(const Segment& s, const Vec3& motion, const Vec3& p, float radius, SweepResult& out) {
  return Advance(s, motion, radius, [&](const Segment& at) { return SegmentPoint(at, p); }, out);
}

}  // namespace pr::shape
