#pragma once
// Exact closest points and sweeps for the shapes the courses are made of: a segment with a
// radius (a capsule, or a sphere when the segment has no length) against a box or a point
// with a radius. They stand in for Bullet's general convex solver where both shapes are of
// these kinds, with the same geometry Bullet uses: a box shrunk by its margin with the
// margin added to the radius, a capsule as its segment with the radius as margin.
#include "platform/core/Math.h"

namespace pr::shape {

// A segment centre +- axis * half (axis of unit length).
struct Segment {
  Vec3 centre{0.0f};
  Vec3 axis{0.0f, 1.0f, 0.0f};
  float half = 0.0f;
};

struct Closest {
  float distance = 0.0f;  // between the segment and the other shape; negative: depth inside a box
  Vec3 normal{0.0f, 1.0f, 0.0f};  // from the other shape towards the segment
  Vec3 onOther{0.0f};             // the other shape's closest point
};

// Against the box centred at the origin with half extents `e`, axes along x, y, z.
Closest SegmentBox(const Segment& s, const Vec3& e);
// Against a point.
Closest SegmentPoint(const Segment& s, const Vec3& p);

// The distance between two segments.
float SegmentSegmentDistance(const Segment& a, const Segment& b);

// When the segment, moving by `motion` (over fraction 0..1), first comes within `radius`
// of the other shape, as Bullet's conservative advancement finds it: false when it never
// does or when it moves away from a contact it starts in; `fraction` and `normal` (from
// the other shape towards the segment) of the contact otherwise.
struct SweepResult {
  float fraction = 1.0f;
  Vec3 normal{0.0f, 1.0f, 0.0f};
  Vec3 point{0.0f};
};
bool SweepSegmentBox(const Segment& s, const Vec3& motion, const Vec3& e, float radius, SweepResult& out);
bool SweepSegmentPoint(const Segment& s, const Vec3& motion, const Vec3& p, float radius, SweepResult& out);

// SegmentBox and SweepSegmentBox take shortcuts for an upright segment (axis exactly y), and
// SweepSegmentBox passes at once by a box a tilted segment stays well apart from; these are
// the same without them, for tests that hold both to the same bits.
Closest SegmentBoxGeneral(const Segment& s, const Vec3& e);
bool SweepSegmentBoxGeneral(const Segment& s, const Vec3& motion, const Vec3& e, float radius, SweepResult& out);

}  // namespace pr::shape
