#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "platform/physics/PhysicsWorldImpl.h"

namespace pr {
namespace {

// Bullet's cast alone, as the trigger pass ran it before it looked at the distance first.
bool CastHits(const btConvexShape& a, const btTransform& from, const btTransform& to, const btConvexShape& b,
              const btTransform& tb) {
  btVoronoiSimplexSolver simplex;
  btGjkConvexCast cast(&a, &b, &simplex);
  btConvexCast::CastResult result;
  return cast.calcTimeOfImpact(from, to, tb, tb, result) && result.m_fraction < btScalar(0.999);
}

// Shapes near each other moving short and long ways, some turning on the way: the
// distances the sweep looks at first (at the start, and at the end of the cast's move) only
// ever spare the cast where the cast finds nothing.
TEST(TriggerSweeps, LookingAtTheDistanceFirstFindsWhatTheCastFinds) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  auto make = [&](int kind) -> std::unique_ptr<btConvexShape> {
    if (kind == 0) return std::make_unique<btCapsuleShape>(0.2f + 0.5f * std::abs(u(rng)), 0.1f + 2.0f * std::abs(u(rng)));
    if (kind == 1) return std::make_unique<btSphereShape>(0.1f + std::abs(u(rng)));
    auto box = std::make_unique<btBoxShape>(
        btVector3(0.05f + std::abs(u(rng)), 0.1f + 2.0f * std::abs(u(rng)), 0.1f + 2.0f * std::abs(u(rng))));
    box->setMargin(0.04f);
    return box;
  };
  auto turn = [&] { return btQuaternion(btVector3(u(rng), u(rng) + 1.5f, u(rng)).normalized(), 3.0f * u(rng)); };
  int hits = 0, spared = 0, sparedByEnd = 0;
  const int total = 6000;
  for (int k = 0; k < total; ++k) {
    const int ka = k % 2, kb = (k / 2) % 3;  // a capsule or a sphere, against any of the three
    auto a = make(ka), b = make(kb);
    const btTransform tb(turn(), btVector3(0, 0, 0));
    const btTransform from(turn(), btVector3(4 * u(rng), 4 * u(rng), 4 * u(rng)));
    const float reach = k % 3 == 0 ? 0.2f : 6.0f;  // a step's motion, or a jump across
    btTransform to = from;
    to.setOrigin(from.getOrigin() + reach * btVector3(u(rng), u(rng), u(rng)));
    if (k % 4 == 1) to.setRotation(turn());
    const bool cast = CastHits(*a, from, to, *b, tb);
    ASSERT_EQ(physics_detail::SweepHits(*a, from, to, *b, tb), cast) << "case " << k;
    ASSERT_EQ(physics_detail::SweepHits(*b, tb, btTransform(tb.getBasis(), tb.getOrigin() - (to.getOrigin() - from.getOrigin())), *a, from),
              CastHits(*b, tb, btTransform(tb.getBasis(), tb.getOrigin() - (to.getOrigin() - from.getOrigin())), *a, from))
        << "case " << k << ", the other way round";
    hits += cast;
    float d = 0, e = 0;
    const float motion = (to.getOrigin() - from.getOrigin()).length();
    if (!physics_detail::DirectDistance(*a, from, *b, tb, d)) continue;
    if (d > 1.01f * motion + 0.01f)
      ++spared;
    else if (physics_detail::DirectDistance(*a, btTransform(from.getBasis(), to.getOrigin()), *b, tb, e) &&
             d + e > 1.01f * motion + 0.02f)
      ++sparedByEnd;
  }
  EXPECT_GT(hits, total / 20);
  EXPECT_GT(spared, total / 4);
  EXPECT_GT(sparedByEnd, total / 50);
}

}  // namespace
}  // namespace pr
