/*
 * Runs two or three engines against one in-process room and checks that the character a spawner
 * makes on its owner's device is mirrored on the others: position, death, late joining and the
 * smoothing of streamed movement. The tests gather the peers, run frames so the spawners act,
 * change a character only through its owner, then run more frames before reading the copies. Every
 * engine holds one rig per player in the room, so the helpers choose between them by the owner of
 * the network view.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/character/Health.h"
#include "platform/character/NetworkCharacter.h"
#include "platform/character/NetworkCharacterSpawner.h"
#include "survival/CourseFixture.h"
#include "survival/OnlineRoom.h"

namespace pr {
namespace {

// A course floor at 0 and, below -100, the spawner over a waiting floor; "Rig" is a
// networked character whose pose is streamed.
void RegisterCourse(Engine& e) {
  e.RegisterScene("Course", [](Engine& en) {
    Engine::BuildScope scope(en);
    test::MakeFloor(en, Vec3(0), Vec3(40, 1, 40));
    // The spawner stands one unit above this floor, so new rigs rest near -120. The tests tell a
    // waiting rig from one on the course by y below -100.
    test::MakeFloor(en, Vec3(0, -121, 0), Vec3(40, 1, 40), "Espera");
    auto& spawner = test::MakeObject(en, "Spawner", Vec3(0, -120, 0)).AddComponent<NetworkCharacterSpawner>();
    spawner.playerTemplate = "Rig";
  });
  e.RegisterTemplate("Rig", [](Engine& en, Transform* parent) -> SceneObject& {
    test::Rig r = test::MakeCharacter(en, "Rig", Vec3(0));
    if (parent) r.root->transform().SetParent(parent);
    r.root->AddComponent<Health>();
    r.root->AddComponent<NetworkCharacter>();
    return *r.root;
  });
}

// Null until the local spawner has made its rig, so run frames after the peers meet before using
// the result.
SceneObject* Own(Engine& e) {
  for (SceneObject* o : e.FindObjectsWithTag("Player"))
    if (auto* v = o->GetComponent<NetworkView>(); v && v->IsMine()) return o;
  return nullptr;
}
// In these tests peer i holds actor number i + 1. The Locomotion condition passes over tagged
// objects of that owner that cannot be moved as a character.
SceneObject* RigOf(Engine& e, int actor) {
  for (SceneObject* o : e.FindObjectsWithTag("Player"))
    if (auto* v = o->GetComponent<NetworkView>(); v && v->owner() == actor && o->GetComponent<Locomotion>())
      return o;
  return nullptr;
}

TEST(OnlineRig, EveryPeerMakesItsOwnRigBelowTheCourseAndSeesEveryoneMove) {
  test::OnlineRoom room(3, RegisterCourse);
  room.Gather("Course");
  room.RunFor(1.0);
  for (int i = 0; i < room.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    ASSERT_EQ(room[i].FindObjectsOfType<NetworkCharacter>().size(), 3u) << "one rig per player";
    SceneObject* own = Own(room[i]);
    ASSERT_NE(own, nullptr);
    EXPECT_LT(own->transform().position().y, -100.0f) << "waiting for the plane";
    EXPECT_FALSE(own->GetComponent<NetworkCharacter>()->isRemoteCopy());
  }

  // Each owner moves its own character; every other peer sees it there.
  for (int i = 0; i < room.size(); ++i)
    Own(room[i])->GetComponent<Locomotion>()->SetPosition(Vec3(5.0f * static_cast<float>(i), 0.1f, 3));
  room.RunFor(1.0);
  for (int i = 0; i < room.size(); ++i)
    for (int actor = 1; actor <= room.size(); ++actor) {
      SCOPED_TRACE(::testing::Message() << "peer " << i << ", actor " << actor);
      SceneObject* rig = RigOf(room[i], actor);
      ASSERT_NE(rig, nullptr);
      const Vec3 p = rig->transform().position();
      // Actor 3 is peer 2, so its x is 5 * 2 = 10, well inside a floor that reaches 20.
      EXPECT_NEAR(p.x, 5.0f * static_cast<float>(actor - 1), 0.05f);
      EXPECT_NEAR(p.z, 3.0f, 0.05f);
      EXPECT_NEAR(p.y, 0.0f, 0.2f) << "standing on the course floor";
    }

  // The owner's death reaches the copies (the alive counter of each peer asks them).
  Own(room[1])->GetComponent<Health>()->Kill();
  room.RunFor(0.5);
  // Actor 2 is peer 1, so both checks read copies and not the rig that was killed.
  EXPECT_FALSE(RigOf(room[0], 2)->GetComponent<Health>()->IsAlive());
  EXPECT_FALSE(RigOf(room[2], 2)->GetComponent<Health>()->IsAlive());
}

TEST(OnlineRig, ALateJoinerMakesItsRigAndSeesTheEarlierOnes) {
  test::OnlineRoom room(3, RegisterCourse);
  // Peers 0 and 1 play; peer 2 comes later.
  room.Meet("Course", 2);
  // Meet returns right after requesting the scene, so these frames load it as well as letting the
  // two spawners work.
  room.RunFor(2.0);
  ASSERT_EQ(room[0].FindObjectsOfType<NetworkCharacter>().size(), 2u);
  Own(room[0])->GetComponent<Locomotion>()->SetPosition(Vec3(4, 0.1f, 4));
  room.RunFor(0.5);

  // Meet has already connected this peer, so only the join to the room it created is left.
  Net(room[2]).JoinRoom("Sala");
  room.RunFor(1.5);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    EXPECT_EQ(room[i].FindObjectsOfType<NetworkCharacter>().size(), 3u);
    ASSERT_NE(RigOf(room[i], 3), nullptr);
  }
  EXPECT_NEAR(RigOf(room[2], 1)->transform().position().x, 4.0f, 0.05f) << "the earlier rig where its owner has it";
  EXPECT_LT(RigOf(room[2], 3)->transform().position().y, -100.0f);
}

TEST(OnlineRig, ACopyGlidesBetweenStreamValuesAndTakesAJumpAtOnce) {
  test::OnlineRoom room(2, RegisterCourse);
  room.Gather("Course");
  room.RunFor(0.5);
  const int a0 = Net(room[0]).LocalActorNumber();
  Locomotion* own = RigOf(room[0], a0)->GetComponent<Locomotion>();
  SceneObject* copy = RigOf(room[1], a0);
  own->SetPosition(Vec3(0, 0.1f, 0));
  room.RunFor(0.5);

  // The owner walks at 6 units a second; the copy moves on nearly every frame, a little behind.
  std::set<float> seen;
  float lag = 0.0f;
  for (int f = 0; f < 60; ++f) {
    own->SetPosition(Vec3(0.1f * static_cast<float>(f + 1), 0.1f, 0));
    room.Run();
    // The first half second is left out so the glide is steady. In the 30 frames measured, 20
    // values a second would give only about 10 different positions.
    if (f >= 30) {
      seen.insert(copy->transform().position().x);
      lag = std::max(lag, own->transform().position().x - copy->transform().position().x);
    }
  }
  EXPECT_GE(seen.size(), 25u) << "not only at the stream's 20 a second";
  EXPECT_LT(lag, 0.9f);

  own->SetPosition(Vec3(15, 0.1f, 10));
  // This is 7 frames. At walking speed the copy would cover 0.7 units of the roughly 13 it has to
  // jump.
  room.RunFor(0.12);
  EXPECT_NEAR(copy->transform().position().x, 15.0f, 0.01f) << "a jump is not glided";
  EXPECT_NEAR(copy->transform().position().z, 10.0f, 0.01f);
}

}  // namespace
}  // namespace pr
