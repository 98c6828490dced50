#include "app/online/OnlineAutopilot.h"

#include "dropplane/ActivarDispositivoCaida.h"
#include "dropplane/AvionScript.h"
#include "dropplane/OwnCharacter.h"
#include "platform/character/Health.h"
#include "platform/character/Locomotion.h"
#include "platform/character/VirtualJoystick.h"
#include "platform/core/Component.h"
#include "platform/nav/NavSystem.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/Widgets.h"

namespace pr {

namespace {
constexpr float kAboardBelow = -100.0f;  // characters wait for the plane under this height
constexpr double kJumpDelay = 0.5;       // a thumb's reaction to the launch button
constexpr float kGoalReached = 1.0f;
constexpr float kGoalSearch = 400.0f;

// The control on `o` when a player could press it now.
Button* Offered(const Ref<SceneObject>& o) {
  Button* b = o && o->activeInHierarchy() ? o->GetComponent<Button>() : nullptr;
  return b && b->interactable ? b : nullptr;
}
}  // namespace

const char* OnlineAutopilot::phaseName() const {
  switch (phase_) {
    case Phase::Waiting: return "waiting for the character";
    case Phase::Aboard: return "aboard the plane";
    case Phase::Falling: return "coming down";
    case Phase::Racing: return "racing";
  }
  return "?";
}

void OnlineAutopilot::Reset() {
  race_.Reset();
  phase_ = Phase::Waiting;
  own_.Reset();
  launchSeenAt_ = -1;
  jumped_ = false;
  haveGoal_ = false;
}

void OnlineAutopilot::Update() {
  if (!own_) {
    own_ = Ref<SceneObject>(pr::FindOwnCharacter(engine_));
    if (!own_) {
      phase_ = Phase::Waiting;
      return;
    }
    const int me = Net(engine_).LocalActorNumber();
    race_.SetOwnCharacter([me](const SceneObject& o) {
      const NetworkView* v = o.GetComponent<NetworkView>();
      return v && v->owner() == me;
    });
  }
  SceneObject& own = *own_;
  if (phase_ == Phase::Racing) {
    race_.Update();
    return;
  }
  const float y = own.transform().position().y;
  if (y < kAboardBelow) {
    phase_ = Phase::Aboard;
    Fly(own);
    return;
  }
  const Health* health = own.GetComponent<Health>();
  const Locomotion* legs = own.GetComponent<Locomotion>();
  // Landed: the fall device is gone (fall damage is back on) or the feet are on the ground.
  if (phase_ == Phase::Falling && ((health && health->applyFallDamage) || (legs && legs->IsGrounded()))) {
    if (SceneObject* stick = engine_.FindObjectWithTag("DispoditivoControllerJoystick"))
      if (auto* j = stick->GetComponent<VirtualJoystick>()) j->SetAxes(0, 0);
    phase_ = Phase::Racing;
    race_.Update();
    return;
  }
  phase_ = Phase::Falling;
  Steer(own);
}

void OnlineAutopilot::Fly(SceneObject& /*own*/) {
  if (!jumps_ || jumped_) return;  // the automatic drop takes the character
  const AvionScript* plane = engine_.FindObjectOfType<AvionScript>();
  Button* launch = plane ? Offered(plane->buttonLaunch) : nullptr;
  if (!launch) {
    launchSeenAt_ = -1;
    return;
  }
  if (launchSeenAt_ < 0) launchSeenAt_ = engine_.time();
  if (engine_.time() - launchSeenAt_ >= kJumpDelay && launch->Press()) jumped_ = true;
}

void OnlineAutopilot::Steer(SceneObject& own) {
  for (const ActivarDispositivoCaida* device : engine_.FindObjectsOfType<ActivarDispositivoCaida>())
    if (Button* deploy = Offered(device->buttonMostrar)) {
      deploy->Press();
      break;
    }
  SceneObject* stickObject = engine_.FindObjectWithTag("DispoditivoControllerJoystick");
  VirtualJoystick* stick = stickObject ? stickObject->GetComponent<VirtualJoystick>() : nullptr;
  if (!stick) return;
  const Vec3 pos = own.transform().position();
  if (!haveGoal_) {
    // The walkable point of the course nearest to where the character came down; the course
    // lies below, at the height of its finish.
    const SceneObject* finish = engine_.FindObjectWithTag("winner");
    const float ground = finish ? finish->transform().position().y : 0.0f;
    Vec3 onMesh;
    if (engine_.Service<NavSystem>().SamplePosition(Vec3(pos.x, ground, pos.z), kGoalSearch, onMesh)) {
      goal_ = onMesh;
      haveGoal_ = true;
    }
  }
  if (!haveGoal_) return;
  Vec3 d = goal_ - pos;
  d.y = 0;
  const float len = glm::length(d);
  if (len < kGoalReached) {
    stick->SetAxes(0, 0);
    return;
  }
  d /= len;
  stick->SetAxes(d.x, d.z);
}

}  // namespace pr
