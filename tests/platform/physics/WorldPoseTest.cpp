#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/physics/PhysicsWorldImpl.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

template <class T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The world's own walk up a chain gives the transforms' numbers to the bit, zeros' signs
// included, whatever the parents' poses and the children's offsets (a child at +0, which
// the walk takes a shortcut for, under parents with signed zeros, mirrored or flat scales).
TEST(WorldPose, TheWalkUpAChainGivesTheTransformsNumbersToTheBit) {
  const float nz = -0.0f;
  const std::vector<Vec3> positions = {Vec3(0.0f), Vec3(nz, 3.0f, nz), Vec3(1.0f, nz, 2.0f)};
  const std::vector<Quat> turns = {QuatIdentity(), glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0)),
                                   Quat(1.0f, nz, 0.0f, nz), Quat(-0.6f, -0.8f, nz, nz), Quat(0.0f, nz, -1.0f, 0.0f),
                                   glm::angleAxis(0.7f, glm::normalize(Vec3(1, 2, -3)))};
  const std::vector<Vec3> scales = {Vec3(1.0f), Vec3(-1.0f, 1.0f, 1.0f), Vec3(2.0f, nz, 1.0f), Vec3(0.0f, 1.0f, 1.0f)};
  const std::vector<Vec3> offsets = {Vec3(0.0f), Vec3(nz, 0.0f, 0.0f), Vec3(0.5f, 0.0f, nz)};
  Engine e(test::TestConfig());
  SceneObject& top = e.CreateObject("top", nullptr);
  SceneObject& middle = e.CreateObject("middle", &top.transform());
  SceneObject& leaf = e.CreateObject("leaf", &middle.transform());
  int cases = 0;
  for (const Vec3& p : positions)
    for (const Quat& q : turns)
      for (const Vec3& s : scales)
        for (const Vec3& mid : offsets)
          for (const Vec3& off : offsets) {
            top.transform().SetLocalPosition(p);
            top.transform().SetLocalRotation(q);
            top.transform().SetLocalScale(s);
            middle.transform().SetLocalPosition(mid);
            middle.transform().SetLocalRotation(turns[cases % turns.size()]);
            leaf.transform().SetLocalPosition(off);
            const physics_detail::Pose w = physics_detail::WorldPose(leaf.transform());
            const Transform& t = leaf.transform();
            ASSERT_TRUE(SameBits(w.p, t.position())) << "case " << cases;
            ASSERT_TRUE(SameBits(w.q, t.rotation())) << "case " << cases;
            ASSERT_TRUE(SameBits(w.s, t.lossyScale())) << "case " << cases;
            ++cases;
          }
}

}  // namespace
}  // namespace pr
