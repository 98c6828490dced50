// What the navigation reads from and writes to the rest of the scene: the static colliders
// it builds from, and the characters it drives.
#include <DetourCrowd.h>

#include <algorithm>

#include "platform/character/Locomotion.h"
#include "platform/core/Component.h"
#include "platform/nav/NavAgent.h"
#include "platform/nav/NavMeshModifier.h"
#include "platform/nav/NavMeshSettings.h"
#include "platform/nav/NavSystem.h"
#include "platform/nav/OffMeshLink.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Oscillator.h"
#include "platform/physics/PlatformMover.h"

namespace pr {

namespace {
// Colliders that move with a motion component, or that content keeps out, are not floor.
bool Excluded(const SceneObject& obj) {
  for (const SceneObject* o = &obj; o; o = o->parentObject()) {
    if (const auto* m = o->GetComponent<NavMeshModifier>(); m && m->enabled() && m->ignoreFromBuild) return true;
    if (o->GetComponent<Oscillator>() || o->GetComponent<PlatformMover>()) return true;
  }
  return false;
}
}  // namespace

NavGeometry NavSystem::CollectGeometry(NavBuildSettings& settings) const {
  settings = NavBuildSettings{};
  if (const auto* s = engine_.FindObjectOfType<NavMeshSettings>(); s && s->enabled()) settings = s->ToSettings();
  NavGeometry g;
  engine_.ForEachObject([&](SceneObject& obj) {
    if (!obj.activeInHierarchy()) return;
    bool checked = false, excluded = false;
    for (Collider* c : obj.GetComponents<Collider>()) {
      if (!c->isStaticSolid()) continue;
      if (!checked) excluded = Excluded(obj), checked = true;
      if (excluded) break;
      const WorldShape w = c->worldShape();
      switch (w.kind) {
        case ShapeKind::Box: g.AddBox(w.center, w.halfExtents, w.rotation); break;
        case ShapeKind::Sphere: g.AddSphere(w.center, w.radius); break;
        case ShapeKind::Capsule: g.AddCapsule(w.center, w.rotation * Vec3(0, 1, 0), w.radius, w.height); break;
      }
    }
    for (OffMeshLink* l : obj.GetComponents<OffMeshLink>()) {
      if (!l->enabled()) continue;
      if (!l->end) {
        engine_.log().Error("OffMeshLink on '" + obj.Path() + "': end is not set");
        continue;
      }
      NavLinkDef d;
      d.start = l->start ? l->start->position() : obj.transform().position();
      d.end = l->end->position();
      d.radius = l->radius;
      d.bidirectional = l->bidirectional;
      d.owner = obj.Path();
      g.links.push_back(std::move(d));
    }
  });
  return g;
}

// Hands the agent's wanted velocity to its character. While an agent drives a Locomotion,
// the agent's speed and turning speed are the character's.
void NavSystem::Drive(NavAgent& a, Vec3 velocity, float dt) {
  velocity.y = 0.0f;
  a.desiredVelocity_ = velocity;
  if (Locomotion* loco = a.gameObject().GetComponent<Locomotion>()) {
    if (a.speed > 0.0f) loco->speed = a.speed;
    loco->turnSpeed = a.angularSpeed;
    Vec3 input = a.speed > 0.0f ? velocity / a.speed : Vec3(0.0f);
    const float len = glm::length(input);
    if (len > 1.0f) input /= len;
    loco->SetInput(input);
    return;
  }
  // No character: the agent moves its object itself, along the mesh.
  if (a.crowdIndex_ >= 0 && crowd_) {
    const dtCrowdAgent* ag = Agent(a.crowdIndex_);
    a.transform().SetPosition(Vec3(ag->npos[0], ag->npos[1], ag->npos[2]));
  } else if (a.traversingLink_) {
    a.transform().Translate(velocity * dt);
  }
}

}  // namespace pr
