#pragma once
// Small physical fixtures for character tests: a floor of static boxes and a rig.
#include "platform/character/Health.h"
#include "platform/character/JoystickInput.h"
#include "platform/character/Locomotion.h"
#include "platform/character/VirtualJoystick.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/PlatformMover.h"
#include "platform/physics/Rigidbody.h"
#include "support/TestSupport.h"

namespace pr::test {

// A static box whose top face is at `top`.
inline SceneObject& Block(Engine& e, const std::string& name, Vec3 centreXZ, float top, Vec3 size) {
  SceneObject& o = MakeObject(e, name, Vec3(centreXZ.x, top - size.y * 0.5f, centreXZ.z));
  o.AddComponent<BoxCollider>().size = size;
  return o;
}

struct Rig {
  SceneObject* root;
  Locomotion* loco;
  Health* health;
  SceneObject* collider;  // two levels below the root, tagged "Player"
};

inline Rig MakeRig(Engine& e, Vec3 at, const std::string& name = "player") {
  Engine::BuildScope scope(e);
  SceneObject& root = MakeObject(e, name, at, nullptr, "Player");
  auto& loco = root.AddComponent<Locomotion>();
  auto& health = root.AddComponent<Health>();
  SceneObject& model = MakeObject(e, "model", at, &root.transform());
  SceneObject& col = MakeObject(e, "collider", at + Vec3(0, 0.9f, 0), &model.transform(), "Player");
  auto& cap = col.AddComponent<CapsuleCollider>();
  cap.radius = 0.4f;
  cap.height = 1.8f;
  return {&root, &loco, &health, &col};
}

inline void Steps(Engine& e, int n) {
  for (int i = 0; i < n; ++i) {
    const auto before = Physics(e).stepCount();
    while (Physics(e).stepCount() == before) e.Tick();
  }
}

}  // namespace pr::test
