#pragma once
// Drives the local player through an online course as a thumb would: waits aboard the plane,
// presses the launch button over the launch zone (or, on some seeds, waits for the automatic
// drop), presses the deploy button of the fall device, steers the device's stick towards the
// course, and once the character has landed hands over to the race autopilot, which runs
// checkpoint to checkpoint as it does offline. It only presses the scene's controls and sets
// the sticks' axes.
#include <string>

#include "app/offline/Autopilot.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace pr {

class Engine;
class SceneObject;

class OnlineAutopilot {
 public:
  // Where the character is in the course's start sequence.
  enum class Phase {
    Waiting,   // no own character in the scene yet
    Aboard,    // below the plane's waiting height, not yet jumped
    Falling,   // left the plane; the fall device opens and steers
    Racing,    // landed: the race autopilot drives
  };

  OnlineAutopilot(Engine& engine, bool jumps) : engine_(engine), race_(engine), jumps_(jumps) {}
  void Update();
  void Reset();
  Phase phase() const { return phase_; }
  const char* phaseName() const;
  const std::string& target() const { return race_.target(); }
  bool jumped() const { return jumped_; }

 private:
  void Fly(SceneObject& own);
  void Steer(SceneObject& own);

  Engine& engine_;
  Autopilot race_;
  bool jumps_;
  Phase phase_ = Phase::Waiting;
  Ref<SceneObject> own_;
  double launchSeenAt_ = -1;
  bool jumped_ = false;
  bool haveGoal_ = false;
  Vec3 goal_{0};
};

}  // namespace pr
