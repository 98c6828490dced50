// The exact capsule sweeps and closest points against Bullet's general convex solver, on
// a seeded spread of boxes (turned any way) and spheres.
#include <gtest/gtest.h>

#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/physics/BulletMath.h"
#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/ShapeMath.h"

namespace pr {
namespace {


bool BulletSweep(const btConvexShape& a, const btTransform& from, const btTransform& to, const btConvexShape& b,
                 const btTransform& tb, float& fraction) {
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btContinuousConvexCollision cast(&a, &b, &simplex, &epa);
  btConvexCast::CastResult r;
  if (!cast.calcTimeOfImpact(from, to, tb, tb, r)) return false;
  fraction = r.m_fraction;
  return true;
}

struct Case {
  btTransform other;
  std::unique_ptr<btConvexShape> shape;
  bool box;
  Vec3 half;
  float margin;
};

TEST(ShapeMath, CapsuleSweepsAndDistancesMatchBulletsSolver) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const float radius = 0.45f, height = 1.8f;
  btCapsuleShape cap(radius, height - 2 * radius);
  int hits = 0, agreeing = 0, total = 0;
  for (int k = 0; k < 3000; ++k) {
    Case c;
    c.box = k % 4 != 0;
    btQuaternion q(ToBt(glm::normalize(Vec3(u(rng), u(rng), u(rng)) + Vec3(0, 0.01f, 0))), 3.0f * u(rng));
    if (k % 3 == 0) q = btQuaternion::getIdentity();  // most of a course is not turned
    c.other = btTransform(q, btVector3(0, 0, 0));
    if (c.box) {
      const btVector3 h(0.2f + 2.0f * std::abs(u(rng)), 0.2f + std::abs(u(rng)), 0.2f + 2.0f * std::abs(u(rng)));
      auto box = std::make_unique<btBoxShape>(h);
      box->setMargin(0.04f);
      c.half = Vec3(box->getHalfExtentsWithoutMargin().x(), box->getHalfExtentsWithoutMargin().y(),
                    box->getHalfExtentsWithoutMargin().z());
      c.margin = 0.04f;
      c.shape = std::move(box);
    } else {
      c.margin = 0.3f + std::abs(u(rng));
      c.shape = std::make_unique<btSphereShape>(c.margin);
    }
    const Vec3 start(4.0f * u(rng), 4.0f * u(rng), 4.0f * u(rng));
    const Vec3 end = start + Vec3(5.0f * u(rng), 5.0f * u(rng), 5.0f * u(rng));
    const btTransform from(btQuaternion::getIdentity(), ToBt(start)), to(btQuaternion::getIdentity(), ToBt(end));

    // In the other shape's frame, as the world does it.
    shape::Segment seg;
    seg.centre = [&] {
      const btVector3 l = c.other.invXform(ToBt(start));
      return Vec3(l.x(), l.y(), l.z());
    }();
    const btVector3 axis = btVector3(0, 1, 0) * c.other.getBasis();
    seg.axis = Vec3(axis.x(), axis.y(), axis.z());
    seg.half = cap.getHalfHeight();
    const btVector3 m = ToBt(end - start) * c.other.getBasis();
    const Vec3 motion(m.x(), m.y(), m.z());

    const shape::Closest near = c.box ? shape::SegmentBox(seg, c.half) : shape::SegmentPoint(seg, Vec3(0));
    const float bulletDistance = physics_detail::GjkDistance(cap, from, *c.shape, c.other);
    if (bulletDistance > 0.0f) {
      EXPECT_NEAR(near.distance - radius - c.margin, bulletDistance, 2e-3f) << "case " << k;
    }

    shape::SweepResult r;
    const bool ours = c.box ? shape::SweepSegmentBox(seg, motion, c.half, radius + c.margin, r)
                            : shape::SweepSegmentPoint(seg, motion, Vec3(0), radius + c.margin, r);
    float theirs = 1.0f;
    const bool bullet = BulletSweep(cap, from, to, *c.shape, c.other, theirs);
    ++total;
    if (ours == bullet) ++agreeing;
    if (ours && bullet) {
      ++hits;
      EXPECT_NEAR(r.fraction * glm::length(end - start), theirs * glm::length(end - start), 5e-3f) << "case " << k;
    }
  }
  EXPECT_GT(hits, 300);
  // Grazing contacts may fall either way in either solver; nothing else may.
  EXPECT_GE(agreeing, total - total / 200) << agreeing << " of " << total;
}

TEST(ShapeMath, ClosestPointsOfAnUprightSegmentOverABox) {
  const Vec3 e(1, 0.5f, 1);
  struct Row {
    Vec3 centre;
    float distance;
    Vec3 normal;
  } rows[] = {
      {Vec3(0, 2, 0), 0.5f, Vec3(0, 1, 0)},                          // above: the lower end is nearest
      {Vec3(3, 0, 0), 2.0f, Vec3(1, 0, 0)},                          // beside: the side face
      {Vec3(2, 2, 2), glm::length(Vec3(1, 0.5f, 1)), glm::normalize(Vec3(1, 0.5f, 1))},  // off a corner
      {Vec3(0.9f, 0, 0), -0.1f, Vec3(1, 0, 0)},                      // inside: out by the nearest face
  };
  for (const Row& r : rows) {
    const shape::Closest c = shape::SegmentBox({r.centre, Vec3(0, 1, 0), 1.0f}, e);
    EXPECT_NEAR(c.distance, r.distance, 1e-5f);
    EXPECT_NEAR(glm::length(c.normal - r.normal), 0.0f, 1e-5f);
  }
  // Moving away from a contact it starts in is no hit; moving into it is a hit at once.
  shape::SweepResult s;
  EXPECT_FALSE(shape::SweepSegmentBox({Vec3(0, 1.9f, 0), Vec3(0, 1, 0), 1.0f}, Vec3(0, 1, 0), e, 0.45f, s));
  ASSERT_TRUE(shape::SweepSegmentBox({Vec3(0, 1.9f, 0), Vec3(0, 1, 0), 1.0f}, Vec3(0, -1, 0), e, 0.45f, s));
  EXPECT_EQ(s.fraction, 0.0f);
}

TEST(ShapeMath, ShortcutsGiveTheGeneralResultsToTheBit) {
  // Upright segments (and some tilted as on a slope) over, beside, under and inside boxes,
  // resting exactly on a face or a little off it (about as far as the sweep's quick test for
  // solids it passes by looks), moving straight up or down or any way.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  auto same = [](const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; };
  int vertical = 0, hits = 0;
  for (int k = 0; k < 20000; ++k) {
    const Vec3 e(0.1f + 2.0f * std::abs(u(rng)), 0.05f + std::abs(u(rng)), 0.1f + 2.0f * std::abs(u(rng)));
    shape::Segment seg{Vec3(3.0f * u(rng), 3.0f * u(rng), 3.0f * u(rng)), Vec3(0, 1, 0), 0.5f * std::abs(u(rng))};
    if (k % 5 == 4) seg.axis = glm::normalize(Vec3(0, 1, 0.3f * u(rng)));
    const float radius = 0.45f * std::abs(u(rng));
    if (k % 4 == 0) seg.centre.y = e.y + seg.half;  // standing on the top face
    if (k % 8 == 4) seg.centre.y = std::nextafter(seg.centre.y, 9.0f);  // or a hair above it
    if (k % 4 == 1) seg.centre.y = -e.y - seg.half + (k % 8 == 1 ? 0.0f : 0.01f * u(rng));
    if (k % 4 == 2) seg.centre.y = e.y + seg.half * seg.axis.y + radius + 0.01f * std::abs(u(rng));
    Vec3 motion(2.0f * u(rng), 2.0f * u(rng), 2.0f * u(rng));
    if (k % 3 != 0) {
      motion.x = motion.z = 0.0f;
      ++vertical;
    }
    if (k % 7 == 0) motion *= 0.01f;
    const shape::Closest a = shape::SegmentBox(seg, e), b = shape::SegmentBoxGeneral(seg, e);
    ASSERT_TRUE(std::memcmp(&a.distance, &b.distance, sizeof(float)) == 0 && same(a.normal, b.normal) &&
                same(a.onOther, b.onOther))
        << "case " << k;
    shape::SweepResult ra, rb;
    const bool ha = shape::SweepSegmentBox(seg, motion, e, radius, ra);
    const bool hb = shape::SweepSegmentBoxGeneral(seg, motion, e, radius, rb);
    ASSERT_EQ(ha, hb) << "case " << k;
    if (!ha) continue;
    ++hits;
    ASSERT_TRUE(std::memcmp(&ra.fraction, &rb.fraction, sizeof(float)) == 0 && same(ra.normal, rb.normal) &&
                same(ra.point, rb.point))
        << "case " << k;
  }
  EXPECT_GT(vertical, 10000);
  EXPECT_GT(hits, 1000);
}

}  // namespace
}  // namespace pr

namespace pr {
namespace {

TEST(ShapeMath, DirectOverlapTestsAgreeWithBulletsSolver) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  auto make = [&](int kind) -> std::unique_ptr<btConvexShape> {
    if (kind == 0) return std::make_unique<btCapsuleShape>(0.2f + 0.5f * std::abs(u(rng)), 0.1f + 2.0f * std::abs(u(rng)));
    if (kind == 1) return std::make_unique<btSphereShape>(0.1f + std::abs(u(rng)));
    auto box = std::make_unique<btBoxShape>(
        btVector3(0.1f + std::abs(u(rng)), 0.1f + std::abs(u(rng)), 0.1f + 2.0f * std::abs(u(rng))));
    box->setMargin(0.04f);
    return box;
  };
  auto pose = [&] {
    btQuaternion q(btVector3(u(rng), u(rng) + 1.5f, u(rng)).normalized(), 3.0f * u(rng));
    return btTransform(q, btVector3(2 * u(rng), 2 * u(rng), 2 * u(rng)));
  };
  int total = 0, agreeing = 0, overlapping = 0;
  for (int k = 0; k < 6000; ++k) {
    const int ka = k % 3, kb = (k / 3) % 2;  // capsule or sphere or box, against a capsule or a sphere
    auto a = make(ka), b = make(kb);
    const btTransform ta = pose(), tb = pose();
    const bool direct = physics_detail::Overlap(*a, ta, *b, tb);
    const bool gjk = physics_detail::GjkOverlap(*a, ta, *b, tb);
    ++total;
    agreeing += direct == gjk;
    overlapping += gjk;
  }
  EXPECT_GT(overlapping, total / 10);
  EXPECT_GE(agreeing, total - total / 500) << agreeing << " of " << total;
}

}  // namespace
}  // namespace pr
