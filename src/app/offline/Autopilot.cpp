#include "app/offline/Autopilot.h"

#include <charconv>
#include <cmath>

#include "platform/character/JoystickInput.h"
#include "platform/character/Locomotion.h"
#include "platform/character/VirtualJoystick.h"
#include "platform/core/Component.h"
#include "platform/nav/NavSystem.h"
#include "survival/Respawn.h"

namespace pr {

namespace {
constexpr double kReplanSeconds = 0.5;
constexpr float kCornerReached = 0.8f;
constexpr float kLineOffset = 4.0f;   // sideways, for the second and third line
constexpr float kFallenBelow = -5.0f;  // under the course: the attempt failed

bool CheckpointNumber(const SceneObject& o, int& n) {
  const std::string& s = o.name();
  auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
}  // namespace

void Autopilot::Reset() {
  player_.Reset();
  respawn_.Reset();
  joystick_.Reset();
  target_.Reset();
  corners_.clear();
  corner_ = 0;
  nextPlan_ = 0;
  attempt_ = 0;
  wasFalling_ = false;
}

bool Autopilot::FindPlayer() {
  if (player_ && joystick_) return true;
  player_.Reset();
  for (SceneObject* o : engine_.FindObjectsWithTag("Player")) {
    if (o->GetComponent<Respawn>() && o->GetComponent<Locomotion>() && (!isOwn_ || isOwn_(*o))) {
      player_ = Ref<SceneObject>(o);
      break;
    }
  }
  // The stick the character reads: its own reference, else the scene's first (as JoystickInput
  // does); a course with a second stick (the fall device's) must not get the character's axes.
  const JoystickInput* input = player_ ? player_->GetComponent<JoystickInput>() : nullptr;
  joystick_ = input && input->joystick ? input->joystick
                                       : Ref<VirtualJoystick>(engine_.FindObjectOfType<VirtualJoystick>());
  checkpoints_.clear();
  for (SceneObject* cp : engine_.FindObjectsWithTag("CheckPoint")) {
    int n = 0;
    if (CheckpointNumber(*cp, n)) checkpoints_.emplace_back(n, Ref<SceneObject>(cp));
  }
  finish_ = Ref<SceneObject>(engine_.FindObjectWithTag("winner"));
  return player_ && joystick_;
}

SceneObject* Autopilot::NextTarget() {
  if (!respawn_ || &respawn_->gameObject() != player_.Get())
    respawn_ = Ref<Respawn>(player_->GetComponent<Respawn>());
  const int crossed = respawn_->getNumeroRespawn();
  SceneObject* best = nullptr;
  int bestN = 0;
  for (const auto& [n, cp] : checkpoints_) {
    if (!cp || n <= crossed || !cp->activeInHierarchy()) continue;
    if (!best || n < bestN) {
      best = cp.Get();
      bestN = n;
    }
  }
  return best ? best : finish_.Get();
}

void Autopilot::Update() {
  if (!FindPlayer()) return;
  const Vec3 pos = player_->transform().position();
  SceneObject* target = NextTarget();
  if (!target) {
    joystick_->SetAxes(0, 0);
    return;
  }
  const bool falling = pos.y < kFallenBelow;
  if (falling && !wasFalling_) {
    ++attempt_;
    nextPlan_ = 0;
  }
  wasFalling_ = falling;
  const double now = engine_.time();
  if (target != target_.Get() || now >= nextPlan_) {
    target_ = Ref<SceneObject>(target);
    targetName_ = target->CompareTag("winner") ? std::string("finish") : "checkpoint " + target->name();
    corners_.clear();
    corner_ = 0;
    Vec3 goal = target->transform().position();
    const float side = (attempt_ % 3 == 1) ? -kLineOffset : (attempt_ % 3 == 2) ? kLineOffset : 0.0f;
    Vec3 toGoal = goal - pos;
    toGoal.y = 0;
    if (side != 0.0f && glm::length(toGoal) > 1.0f) {
      const Vec3 across = glm::normalize(Vec3(-toGoal.z, 0, toGoal.x));
      Vec3 shifted;
      if (engine_.Service<NavSystem>().SamplePosition(goal + across * side, 1.0f, shifted)) goal = shifted;
    }
    NavSystem& nav = engine_.Service<NavSystem>();
    if (nav.FindPath(pos, goal, corners_) && !corners_.empty()) corner_ = 1;
    nextPlan_ = now + kReplanSeconds;
  }
  Vec3 aim = corners_.empty() ? target->transform().position() : corners_.back();
  while (corner_ < corners_.size()) {
    Vec3 d = corners_[corner_] - pos;
    d.y = 0;
    if (glm::length(d) > kCornerReached) {
      aim = corners_[corner_];
      break;
    }
    ++corner_;
  }
  Vec3 dir = aim - pos;
  dir.y = 0;
  const float len = glm::length(dir);
  if (len < 1e-3f) {
    joystick_->SetAxes(0, 0);
    return;
  }
  dir /= len;
  joystick_->SetAxes(dir.x, dir.z);
}

}  // namespace pr
