#include <gtest/gtest.h>

#include "survival/CourseFixture.h"
#include "survival/OnlineRoom.h"
#include "survival/Reaparecer.h"
#include "survival/Respawn.h"

namespace pr {
namespace {

const Vec3 kPoint(0, 0, -8);

// A floor, a fall limit at -5, one respawn point and a Reaparecer searching for the local
// peer's character; the "Rig" template is a networked player character.
void RegisterCourse(Engine& e) {
  e.RegisterScene("Course", [](Engine& en) {
    Engine::BuildScope scope(en);
    test::MakeFloor(en, Vec3(0), Vec3(20, 1, 20));
    SceneObject& point = test::MakeObject(en, "Point0", kPoint);
    SceneObject& limit = test::MakeObject(en, "PisoFinal", Vec3(0, -5, 0));
    auto& driver = test::MakeObject(en, "Respawns").AddComponent<Reaparecer>();
    driver.respawns = {&point.transform()};
    driver.pisoFinal = &limit.transform();
    driver.Activo = true;
  });
  e.RegisterTemplate("Rig", [](Engine& en, Transform* parent) -> SceneObject& {
    test::Rig r = test::MakeCharacter(en, "Rig", Vec3(0));
    if (parent) r.root->transform().SetParent(parent);
    r.root->AddComponent<Respawn>().online = true;
    return *r.root;
  });
}

TEST(OnlineRespawn, EachPeerPutsBackOnlyTheCharacterItOwns) {
  test::OnlineRoom room(4, RegisterCourse);
  room.Gather("Course");
  for (int i = 0; i < room.size(); ++i) ASSERT_EQ(room[i].sceneName(), "Course") << i;
  // Peer 3 makes its character first, so every search meets others' characters first.
  for (int i = room.size() - 1; i >= 0; --i) {
    Net(room[i]).Instantiate("Rig", Vec3(3.0f * static_cast<float>(i), 0, 0), QuatIdentity());
    room.Run();
  }
  room.Run(3);

  for (int i = 0; i < room.size(); ++i) {
    Engine& e = room[i];
    const auto rigs = e.FindObjectsOfType<Respawn>();
    ASSERT_EQ(rigs.size(), 4u) << "peer " << i;
    const Reaparecer* driver = e.FindObjectOfType<Reaparecer>();
    ASSERT_TRUE(driver->jugador) << "peer " << i;
    EXPECT_TRUE(driver->jugador->GetComponent<NetworkView>()->IsMine()) << "peer " << i;
    // Everyone's copy steps off the course on this device.
    for (Respawn* r : rigs) r->gameObject().GetComponent<Locomotion>()->SetPosition(Vec3(40, 0, 0));
  }
  room.RunFor(3.0);
  for (int i = 0; i < room.size(); ++i) {
    for (Respawn* r : room[i].FindObjectsOfType<Respawn>()) {
      const Vec3 p = r->transform().position();
      if (r->gameObject().GetComponent<NetworkView>()->IsMine()) {
        EXPECT_NEAR(p.x, kPoint.x, 0.05f) << "peer " << i << " puts back its own";
        EXPECT_NEAR(p.z, kPoint.z, 0.05f);
      } else {
        EXPECT_LT(p.y, -20.0f) << "peer " << i << " leaves the others to their own peers";
      }
    }
  }
}

TEST(OnlineRespawn, ACharacterAboardThePlaneIsNotFallen) {
  test::OnlineRoom room(1, RegisterCourse);
  room.Gather("Course");
  SceneObject* rig = Net(room[0]).Instantiate("Rig", Vec3(0, -120, 0), QuatIdentity());
  ASSERT_NE(rig, nullptr);
  auto* locomotion = rig->GetComponent<Locomotion>();
  locomotion->gravity = 0.0f;  // waiting on board
  room.RunFor(1.0);
  EXPECT_NEAR(rig->transform().position().y, -120.0f, 0.01f) << "below -100 it waits for the plane";
  locomotion->SetPosition(Vec3(0, -50, 0));  // dropped, and fallen past the course
  room.RunFor(0.2);
  EXPECT_NEAR(rig->transform().position().z, kPoint.z, 0.05f);
}

TEST(OnlineRespawn, AFallBelowTheWaitingHeightComesBackOnceThePlaneIsLeft) {
  // An online course's fall limit lies under the waiting height (-110 against -100).
  test::OnlineRoom room(1, RegisterCourse);
  room.Gather("Course");
  room[0].FindObject("PisoFinal")->transform().SetPosition(Vec3(0, -110, 0));
  SceneObject* rig = Net(room[0]).Instantiate("Rig", Vec3(0, -130, 0), QuatIdentity());
  ASSERT_NE(rig, nullptr);
  auto* locomotion = rig->GetComponent<Locomotion>();
  locomotion->gravity = 0.0f;
  room.RunFor(1.0);
  EXPECT_NEAR(rig->transform().position().y, -130.0f, 0.01f) << "aboard, though below the limit";
  locomotion->SetPosition(Vec3(30, 115, 0));  // dropped over the course ...
  room.RunFor(0.2);
  locomotion->SetPosition(Vec3(30, -8000, 0));  // ... ran off the field and fell
  room.RunFor(0.2);
  EXPECT_NEAR(rig->transform().position().x, kPoint.x, 0.05f);
  EXPECT_NEAR(rig->transform().position().z, kPoint.z, 0.05f);
}

}  // namespace
}  // namespace pr
