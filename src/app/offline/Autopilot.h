#pragma once
// Drives the player as a thumb on the on-screen stick would: towards the next checkpoint
// (the lowest number above the one the character last crossed), then the finish, along a
// navmesh path. It only sets the VirtualJoystick's axes; the character meets the same
// hazards as everyone. After a fall it tries another line (left, right, middle) towards the
// same target.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace pr {

class Engine;
class Respawn;
class SceneObject;
class VirtualJoystick;

class Autopilot {
 public:
  explicit Autopilot(Engine& engine) : engine_(engine) {}
  // Call once per frame while a course runs.
  void Update();
  // Forget the course (a new scene was loaded).
  void Reset();
  // What it is heading for, for the progress line.
  const std::string& target() const { return targetName_; }
  // Which "Player" object is the one to drive. Offline it is the first with Respawn and
  // Locomotion; online every peer's rig is there, and the caller names its own.
  void SetOwnCharacter(std::function<bool(const SceneObject&)> isOwn) { isOwn_ = std::move(isOwn); }
  // The character it drives (empty until found).
  SceneObject* player() const { return player_.Get(); }

 private:
  bool FindPlayer();
  SceneObject* NextTarget();

  Engine& engine_;
  std::function<bool(const SceneObject&)> isOwn_;
  Ref<SceneObject> player_;
  Ref<Respawn> respawn_;  // the player's, read every frame
  Ref<VirtualJoystick> joystick_;
  Ref<SceneObject> target_;
  std::vector<std::pair<int, Ref<SceneObject>>> checkpoints_;  // by number, found once a course
  Ref<SceneObject> finish_;
  std::string targetName_;
  std::vector<Vec3> corners_;
  std::size_t corner_ = 0;
  double nextPlan_ = 0;
  // Another line each time the character has fallen, so a retry does not meet a hazard the
  // same way again.
  int attempt_ = 0;
  bool wasFalling_ = false;
};

}  // namespace pr
