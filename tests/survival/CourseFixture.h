#pragma once
// Small physical courses for the survival and hazard tests: a static floor, trigger zones
// and character rigs shaped as the game's are (root with Locomotion, the collider that
// touches triggers two levels below), all on the real physics world.
#include <string>

#include "platform/character/Locomotion.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "support/TestSupport.h"

namespace pr::test {

// A solid static box whose top face is at `top`.
inline BoxCollider& MakeFloor(Engine& e, Vec3 center, Vec3 size, const std::string& name = "Floor") {
  SceneObject& o = MakeObject(e, name, Vec3(center.x, center.y - size.y * 0.5f, center.z));
  auto& box = o.AddComponent<BoxCollider>();
  box.size = size;
  return box;
}

// A trigger volume (box) on its own object.
inline BoxCollider& MakeZone(Engine& e, const std::string& name, const std::string& tag, Vec3 center, Vec3 size,
                             Transform* parent = nullptr) {
  SceneObject& o = MakeObject(e, name, center, parent, tag);
  auto& box = o.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = size;
  return box;
}

struct Rig {
  SceneObject* root = nullptr;
  Locomotion* locomotion = nullptr;
  CapsuleCollider* hitbox = nullptr;  // two levels below the root
};

// A character: root (tag `tag`, Locomotion, optionally a NetworkView), a "Model" child and
// the "Hitbox" collider under it (tag `tag`). Components are added inside a BuildScope by
// the caller when fields must be set before they wake.
inline Rig MakeCharacter(Engine& e, const std::string& name, Vec3 position, const std::string& tag = "Player",
                         bool networkView = true) {
  Rig r;
  r.root = &MakeObject(e, name, position, nullptr, tag);
  r.locomotion = &r.root->AddComponent<Locomotion>();
  if (networkView) r.root->AddComponent<NetworkView>();
  SceneObject& model = MakeObject(e, "Model", position, &r.root->transform(), tag);
  SceneObject& hit = MakeObject(e, "Hitbox", position + Vec3(0, 0.9f, 0), &model.transform(), tag);
  r.hitbox = &hit.AddComponent<CapsuleCollider>();
  r.hitbox->radius = 0.4f;
  r.hitbox->height = 1.8f;
  return r;
}

}  // namespace pr::test
