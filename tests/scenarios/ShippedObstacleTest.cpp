// The shipped player rig against the shipped obstacles, through the real physics step:
// the rig's hitbox is a trigger and a barrel is a solid body, so the contact must reach the
// rig's root (LanzarPersonaje) from a trigger-to-solid pair.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/AllTypes.h"
#include "hazards/LanzarPersonaje.h"
#include "platform/character/Locomotion.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "platform/physics/Rigidbody.h"

namespace pr {
namespace {

std::string ContentDir() {
  const char* d = std::getenv("PR_CONTENT_DIR");
  return d && *d ? d : "content";
}

TEST(ShippedObstacles, ABarrelRollingIntoThePlayerKnocksItOver) {
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(ContentDir(), types);
  content.AddSceneText("BarrelTest", R"({ "objects": [
    { "id": "floor", "name": "Floor", "position": [0, -0.5, 0],
      "components": [ { "type": "BoxCollider", "size": [40, 1, 40] } ] } ] })");
  for (const char* barrel : {"Barril", "BarrilGrande"}) {
    SCOPED_TRACE(barrel);
    Engine e;
    content.Attach(e);
    ASSERT_TRUE(e.LoadSceneNow("BarrelTest"));
    SceneObject* player = e.Instantiate("PlayerRig", Vec3(0, 0, 0), QuatIdentity());
    ASSERT_NE(player, nullptr);
    e.RunFor(0.5);  // settled on the floor
    auto* lanzar = player->GetComponent<LanzarPersonaje>();
    ASSERT_NE(lanzar, nullptr);
    ASSERT_FALSE(lanzar->controllPersonaje->IsRagdoll());

    SceneObject* b = e.Instantiate(barrel, Vec3(-6, 1.5f, 0), QuatIdentity());
    ASSERT_NE(b, nullptr);
    b->GetComponent<Rigidbody>()->SetVelocity(Vec3(8, 0, 0));
    EXPECT_TRUE(e.RunUntil([&] { return lanzar->controllPersonaje->IsRagdoll(); }, 3.0))
        << "the barrel's contact never reached the player's root";
    EXPECT_EQ(e.log().ErrorCount(), 0u);
  }
}

}  // namespace
}  // namespace pr
