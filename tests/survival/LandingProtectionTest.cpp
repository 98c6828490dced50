/*
 * Checks how QuitarInvencible ends a character's starting protection, which lives in two Health
 * fields, once the character has met a height band and then stands still. The first tests hold a
 * bare object at chosen heights in a single Engine, which pins down the band's edges and the
 * timing of the checks. The later ones run two peers on a course with real falling and networking,
 * and compare the owner's character with the other peer's copy of it.
 */
#include <gtest/gtest.h>

#include "platform/character/Health.h"
#include "platform/character/NetworkCharacter.h"
#include "platform/character/NetworkCharacterSpawner.h"
#include "survival/CourseFixture.h"
#include "survival/OnlineRoom.h"
#include "survival/QuitarInvencible.h"

namespace pr {
namespace {

Health& Protected(SceneObject& root) {
  auto& h = root.AddComponent<Health>();
  h.invincible = true;
  h.applyFallDamage = false;
  return h;
}

// A character without a controller, held at heights the test sets (offline: it owns it).
struct Held {
  Engine e{test::TestConfig()};
  SceneObject* root = nullptr;
  Health* health = nullptr;
  QuitarInvencible* watch = nullptr;
  explicit Held(float y) {
    // The scope keeps components from waking until the constructor ends, so QuitarInvencible
    // starts with the height and both Health fields already set.
    Engine::BuildScope scope(e);
    root = &test::MakeObject(e, "Player", Vec3(0, y, 0), nullptr, "Player");
    root->AddComponent<NetworkView>();
    health = &Protected(*root);
    watch = &root->AddComponent<QuitarInvencible>();
  }
  // Protected() sets the two fields to opposite values, so both must flip; a character with only
  // one changed still counts as protected.
  bool Unprotected() const { return !health->invincible && health->applyFallDamage; }
};

TEST(LandingProtection, TheBandIsMetOnlyStrictlyInsideAndTheCheckNeedsTwoEqualSamples) {
  const struct {
    // The band is the open interval from 60 to 70: 65 is inside, while standing exactly on 60 or
    // 70 does not count.
    float y;
    bool unprotected;
  } cases[] = {{65.0f, true}, {60.0f, false}, {70.0f, false}, {30.0f, false}, {100.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "standing at " << c.y);
    Held held(c.y);
    held.e.RunFor(4.0);
    EXPECT_EQ(held.Unprotected(), c.unprotected);
    EXPECT_EQ(held.watch->enabled(), !c.unprotected);
  }
}

TEST(LandingProtection, StandingStillInTheBandEndsItAtTheFirstCheckMovingKeepsIt) {
  Held still(65.0f);
  still.e.RunFor(0.95);
  EXPECT_FALSE(still.Unprotected());
  still.e.RunFor(0.15);
  EXPECT_TRUE(still.Unprotected()) << "one second after the band was met";

  // Still moving at the first check, still by the next: 1.5 seconds.
  Held slow(65.0f);
  // The move at 0.9 s makes the first check, at about 1 s, find 64 where 65 was before. The height
  // then stays at 64, still in the band, so the next check at about 1.5 s finds equal samples; the
  // run ends at 1.6 s.
  slow.e.RunFor(0.9);
  slow.root->transform().SetPosition(Vec3(0, 64.0f, 0));
  slow.e.RunFor(0.2);
  EXPECT_FALSE(slow.Unprotected());
  slow.e.RunFor(0.5);
  EXPECT_TRUE(slow.Unprotected());

  // On a platform that never stops, no two samples are equal.
  Held moving(65.0f);
  // The last of the 360 steps is at 65 - 3.59 = 61.41, still inside the band, so only the movement
  // can be what keeps the protection.
  for (int f = 0; f < 6 * 60; ++f) {
    moving.root->transform().SetPosition(Vec3(0, 65.0f - 0.01f * static_cast<float>(f), 0));
    moving.e.Tick();
  }
  EXPECT_FALSE(moving.Unprotected());
}

// Two peers on a real course: the rigs fall from 100 through the band onto a floor at 12.
void RegisterCourse(Engine& e) {
  e.RegisterScene("Course", [](Engine& en) {
    Engine::BuildScope scope(en);
    // MakeFloor takes the height of the top face, so characters come to rest at 12, outside the
    // band. Protection can still end there, because the band has to be met only on the way down.
    test::MakeFloor(en, Vec3(0, 12, 0), Vec3(40, 1, 40));
    test::MakeFloor(en, Vec3(0, -121, 0), Vec3(40, 1, 40), "Espera");
    auto& spawner = test::MakeObject(en, "Spawner", Vec3(0, -120, 0)).AddComponent<NetworkCharacterSpawner>();
    spawner.playerTemplate = "Rig";
  });
  e.RegisterTemplate("Rig", [](Engine& en, Transform* parent) -> SceneObject& {
    test::Rig r = test::MakeCharacter(en, "Rig", Vec3(0));
    if (parent) r.root->transform().SetParent(parent);
    Protected(*r.root);
    r.root->AddComponent<NetworkCharacter>();
    r.root->AddComponent<QuitarInvencible>();
    return *r.root;
  });
}

SceneObject* RigOf(Engine& e, int actor) {
  // The Model and Hitbox children carry the Player tag too but have no NetworkView, so the null
  // test skips them and only a root can match. The result is this peer's own copy of the actor's
  // character, or null if it has none.
  for (SceneObject* o : e.FindObjectsWithTag("Player"))
    if (auto* v = o->GetComponent<NetworkView>(); v && v->owner() == actor) return o;
  return nullptr;
}

TEST(LandingProtection, TheOwnerAloneSamplesAndSwitchesItsCharacterOff) {
  test::OnlineRoom room(2, RegisterCourse);
  room.Gather("Course");
  room.RunFor(0.5);
  const int a0 = Net(room[0]).LocalActorNumber();
  SceneObject* mine = RigOf(room[0], a0);
  ASSERT_NE(mine, nullptr);
  mine->GetComponent<Locomotion>()->SetPosition(Vec3(0, 100, 0));
  // Waiting until the rig is below the band's upper edge leaves the five seconds that follow for
  // the rest of the fall, the landing and the equal samples.
  ASSERT_TRUE(room[0].RunUntil([&] { return mine->transform().position().y < 70.0f; }, 10.0));
  room.RunFor(5.0);

  Health& own = *mine->GetComponent<Health>();
  EXPECT_FALSE(own.invincible);
  EXPECT_TRUE(own.applyFallDamage);
  EXPECT_FALSE(mine->GetComponent<QuitarInvencible>()->enabled());
  EXPECT_NEAR(mine->transform().position().y, 12.0f, 0.2f) << "it has landed";

  // Peer 1's copy of that character saw it land too but changed nothing.
  SceneObject* copy = RigOf(room[1], a0);
  ASSERT_NE(copy, nullptr);
  EXPECT_NEAR(copy->transform().position().y, 12.0f, 0.2f);
  EXPECT_TRUE(copy->GetComponent<Health>()->invincible);
  EXPECT_TRUE(copy->GetComponent<QuitarInvencible>()->caida());
  // Peer 1's own character never met the band: still protected everywhere.
  EXPECT_TRUE(RigOf(room[1], Net(room[1]).LocalActorNumber())->GetComponent<Health>()->invincible);
}

TEST(LandingProtection, NoOtherPeerSwitchesItOff) {
  test::OnlineRoom room(2, RegisterCourse);
  room.Gather("Course");
  room.RunFor(0.5);
  const int a0 = Net(room[0]).LocalActorNumber();
  NetworkView& victim = *RigOf(room[1], a0)->GetComponent<NetworkView>();
  Net(room[1]).Rpc(victim, "QuitarInvencibilidadRPC", RpcTarget::All);
  room.RunFor(0.5);
  Health& own = *RigOf(room[0], a0)->GetComponent<Health>();
  EXPECT_TRUE(own.invincible);
  EXPECT_FALSE(own.applyFallDamage);
  // Unchanged fields alone could also mean that the call never arrived; the log line on peer 0
  // shows that it did and was refused because of its sender.
  EXPECT_TRUE(room[0].log().HasSubstring("remote call 'QuitarInvencibilidadRPC' on view " +
                                         std::to_string(victim.viewID) + " from actor " +
                                         std::to_string(Net(room[1]).LocalActorNumber()) + ": only the view's owner"));
}

}  // namespace
}  // namespace pr
