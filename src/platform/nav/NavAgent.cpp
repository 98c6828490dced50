/*
 * Puts an agent's requests to the navigation system and answers questions about its path. Enabling
 * registers the agent with the system, which disabling undoes, and without a system SetDestination
 * refuses and the path queries fall back to fixed answers. SetDestination, ResetPath and Warp
 * change the request flags and pass the change to the crowd only when there is one. The three also
 * drop the cached remaining distance, which is otherwise kept for one step.
 */
#include "platform/nav/NavAgent.h"

#include <DetourCrowd.h>

#include <cmath>
#include <limits>

#include "platform/character/Locomotion.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavSystem.h"

namespace pr {

void NavAgent::Reflect(TypeBuilder<NavAgent>& t) {
  t.Field("speed", &NavAgent::speed)
      .Field("angularSpeed", &NavAgent::angularSpeed)
      .Field("acceleration", &NavAgent::acceleration)
      .Field("stoppingDistance", &NavAgent::stoppingDistance)
      .Field("radius", &NavAgent::radius)
      .Field("height", &NavAgent::height)
      .Field("isStopped", &NavAgent::isStopped)
      .Field("avoidOthers", &NavAgent::avoidOthers)
      .Method("SetDestination", &NavAgent::SetDestination)
      .Method("ResetPath", &NavAgent::ResetPath)
      .Method("Warp", &NavAgent::Warp);
}

void NavAgent::Validate(const NavAgent& c, Validation& v) {
  // The negated comparison also catches NaN, for which every comparison is false; infinity needs
  // the separate isfinite test.
  auto notNegative = [&](const char* field, float x) {
    if (!(x >= 0.0f) || !std::isfinite(x)) v.Fail(field, "must not be negative");
  };
  notNegative("speed", c.speed);
  notNegative("angularSpeed", c.angularSpeed);
  notNegative("acceleration", c.acceleration);
  notNegative("stoppingDistance", c.stoppingDistance);
  if (!(c.radius > 0.0f) || !std::isfinite(c.radius)) v.Fail("radius", "must be greater than 0");
  if (!(c.height > 0.0f) || !std::isfinite(c.height)) v.Fail("height", "must be greater than 0");
}

void NavAgent::OnEnable() { Nav(engine()).Add(*this); }

void NavAgent::OnDisable() {
  if (system_) system_->Remove(*this);
  system_ = nullptr;
}

bool NavAgent::SetDestination(Vec3 target) {
  if (!system_ || !system_->EnsureNavMesh()) return false;
  Vec3 on;
  // A refused target returns before any member is written, so an earlier destination stays in
  // force.
  if (!system_->navMesh()->Nearest(target, Vec3(2.0f, 4.0f, 2.0f), on)) return false;
  destination_ = target;
  hasDestination_ = true;
  requestPending_ = true;
  // All bits set stands for "nothing cached", so the next remainingDistance() computes afresh even
  // within the same step.
  remainingStep_ = ~std::uint64_t{0};
  // Ask at once when the agent is on the mesh, so the path is under way by the next step.
  if (system_->crowd_ && crowdIndex_ >= 0) system_->Request(*this);
  return true;
}

void NavAgent::ResetPath() {
  hasDestination_ = false;
  requestPending_ = false;
  remainingStep_ = ~std::uint64_t{0};
  if (system_ && system_->crowd_ && crowdIndex_ >= 0) {
    system_->Abandon(crowdIndex_);
    system_->crowd_->resetMoveTarget(crowdIndex_);
  }
}

void NavAgent::Warp(Vec3 position) {
  if (Locomotion* loco = gameObject().GetComponent<Locomotion>())
    loco->SetPosition(position);
  else
    transform().SetPosition(position);
  traversingLink_ = false;
  remainingStep_ = ~std::uint64_t{0};
  if (system_ && system_->crowd_) system_->Place(*this, position);
}

bool NavAgent::pathPending() const { return system_ && system_->PathPending(*this); }

// Without a system pathPending() is false, and it is the infinite distance that makes this false.
bool NavAgent::hasPath() const { return hasDestination_ && !pathPending() && std::isfinite(remainingDistance()); }

float NavAgent::remainingDistance() const {
  if (!hasDestination_) return 0.0f;
  if (!system_) return std::numeric_limits<float>::infinity();
  // Several readers a frame (the task, its arrival test): compute once per physics step.
  if (remainingStep_ != system_->step_) {
    remainingCache_ = system_->RemainingDistance(*this);
    remainingStep_ = system_->step_;
  }
  return remainingCache_;
}

}  // namespace pr
