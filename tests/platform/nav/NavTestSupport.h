#pragma once
// Small course pieces and temporary directories for the navigation tests.
#include <filesystem>
#include <string>

#include "platform/nav/NavGeometry.h"

namespace pr {
class Engine;
class SceneObject;
class BoxCollider;
class Locomotion;
class NavAgent;
}  // namespace pr

namespace pr::navtest {

// A floor slab whose top face is at `topY`, centred on (x, z).
inline void AddFloor(NavGeometry& g, float x, float z, float sizeX, float sizeZ, float topY = 0.0f) {
  g.AddBox(Vec3(x, topY - 0.5f, z), Vec3(sizeX * 0.5f, 0.5f, sizeZ * 0.5f), QuatIdentity());
}

// A static box collider whose top face is at `top` (centre of the top face), `size` full edges.
BoxCollider& AddBlock(Engine& e, const std::string& name, Vec3 top, Vec3 size);

// A character rig as the game builds them: Locomotion and NavAgent on the root, its hit
// capsule below it.
struct Rig {
  SceneObject* root = nullptr;
  Locomotion* loco = nullptr;
  NavAgent* agent = nullptr;
};
Rig AddRig(Engine& e, const std::string& name, Vec3 feet);

// A fresh, empty directory under the system's temp dir, removed when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& name);
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace pr::navtest
