/*
 * Builds the blocks and character rigs the navigation tests stand on, and manages their temporary
 * directories.
 */
#include "NavTestSupport.h"

#include <unistd.h>

#include "platform/character/Locomotion.h"
#include "platform/core/Component.h"
#include "platform/nav/NavAgent.h"
#include "platform/physics/Collider.h"

namespace pr::navtest {

BoxCollider& AddBlock(Engine& e, const std::string& name, Vec3 top, Vec3 size) {
  SceneObject& o = e.CreateObject(name);
  // The position is the box's centre: a top at y = 2 with height 2 puts it at y = 1.
  o.transform().SetPosition(top - Vec3(0, size.y * 0.5f, 0));
  auto& box = o.AddComponent<BoxCollider>();
  box.size = size;
  return box;
}

Rig AddRig(Engine& e, const std::string& name, Vec3 feet) {
  // The scope spans the whole function, so radius, children and capsule are set before it closes.
  Engine::BuildScope scope(e);
  Rig r;
  r.root = &e.CreateObject(name);
  r.root->transform().SetPosition(feet);
  r.loco = &r.root->AddComponent<Locomotion>();
  r.agent = &r.root->AddComponent<NavAgent>();
  r.agent->radius = 0.4f;
  SceneObject& model = e.CreateObject("Model", &r.root->transform());
  SceneObject& hit = e.CreateObject("Hitbox", &model.transform());
  auto& capsule = hit.AddComponent<CapsuleCollider>();
  capsule.radius = 0.4f;
  capsule.height = 1.8f;
  capsule.center = Vec3(0, 0.9f, 0);
  hit.transform().SetPosition(feet);
  return r;
}

TempDir::TempDir(const std::string& name)
    : path_(std::filesystem::temp_directory_path() / ("pr-nav-" + name + "-" + std::to_string(::getpid()))) {
  // Clears what an earlier process with the same id may have left.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which would end the program from a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace pr::navtest
