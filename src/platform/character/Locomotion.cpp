#include "platform/character/Locomotion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/character/Health.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"

namespace pr {
namespace {

constexpr float kSkin = 0.01f;         // gap kept to surfaces after a sweep
constexpr float kSnap = 0.1f;          // how far below it still finds the ground it stood on
constexpr float kRest = 0.05f;         // slower than this on the ground, with no input, is standing still
constexpr float kMaxPush = 1.0f;       // most a penetration is resolved per step
constexpr int kSlideIterations = 3;
constexpr int kPushIterations = 4;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Vec3 Flat(Vec3 v) { return Vec3(v.x, 0.0f, v.z); }

// Out of the way of the every-step paths that may say it.
[[gnu::cold, gnu::noinline]] void Refused(const Component& c, const char* what) {
  c.LogError("Locomotion on '", c.gameObject().name(), "': ", what);
}

}  // namespace

// The ragdoll has to go in first: IsRagdoll reads index 0 without a range check.
Locomotion::Locomotion() { abilities_.push_back(std::make_unique<RagdollAbility>(*this)); }
Locomotion::~Locomotion() = default;

void Locomotion::Validate(const Locomotion& l, Validation& v) {
  auto nonNegative = [&](const char* field, float f) {
    // The finite test is needed besides the sign test, because NaN < 0 is false.
    if (!std::isfinite(f) || f < 0.0f) v.Fail(field, "must not be negative, got " + LogText(f));
  };
  nonNegative("speed", l.speed);
  nonNegative("acceleration", l.acceleration);
  nonNegative("airControl", l.airControl);
  nonNegative("stepOffset", l.stepOffset);
  nonNegative("turnSpeed", l.turnSpeed);
  if (!std::isfinite(l.groundDamping) || l.groundDamping < 0.0f || l.groundDamping > 1.0f)
    v.Fail("groundDamping", "must lie in 0..1, got " + LogText(l.groundDamping));
  if (!std::isfinite(l.mass) || l.mass <= 0.0f) v.Fail("mass", "must be above 0, got " + LogText(l.mass));
  if (!std::isfinite(l.gravity)) v.Fail("gravity", "must be a finite number");
  if (!std::isfinite(l.radius) || l.radius <= 0.0f) v.Fail("radius", "must be above 0, got " + LogText(l.radius));
  if (!std::isfinite(l.height) || l.height < 2.0f * l.radius)
    v.Fail("height", "must be at least twice the radius, got " + LogText(l.height));
  if (!std::isfinite(l.maxSlope) || l.maxSlope <= 0.0f || l.maxSlope >= 90.0f)
    v.Fail("maxSlope", "must lie between 0 and 90 degrees, got " + LogText(l.maxSlope));
  if (!std::isfinite(l.maxFallSpeed) || l.maxFallSpeed <= 0.0f)
    v.Fail("maxFallSpeed", "must be above 0, got " + LogText(l.maxFallSpeed));
}

void Locomotion::Awake() {
  Validation v;
  Validate(*this, v);
  // The settings are judged once, here; when they fail, FixedUpdate returns early on every step.
  valid_ = v.ok();
  if (!valid_)
    LogError("Locomotion on '", gameObject().name(), "': ", v.faults()[0].field, " ", v.faults()[0].reason,
             "; the character stands still");
  fallStartY_ = transform().position().y;
}

void Locomotion::OnEnable() { Physics(engine()).SetCharacterRoot(gameObject(), true); }

void Locomotion::OnDisable() {
  if (PhysicsWorld* w = engine().FindService<PhysicsWorld>()) w->SetCharacterRoot(gameObject(), false);
  // Forgetting the ground keeps a re-enabled character from being carried by whatever the ground
  // did in the meantime.
  grounded_ = false;
  ground_.Reset();
}

void Locomotion::SetInput(Vec3 d) {
  d.y = 0.0f;
  if (!Finite(d)) {
    Refused(*this, "input is not finite; ignored");
    d = Vec3(0.0f);
  }
  const float len = glm::length(d);
  // Only longer inputs are shortened, so a half-tilted stick of length 0.5 still means half speed,
  // while (1, 0, 1) becomes about (0.71, 0, 0.71).
  input_ = len > 1.0f ? d / len : d;
}

Ability* Locomotion::GetAbility(int index) const {
  if (index < 0 || index >= static_cast<int>(abilities_.size())) return nullptr;
  return abilities_[static_cast<std::size_t>(index)].get();
}

Ability& Locomotion::AddAbility(std::unique_ptr<Ability> ability) {
  abilities_.push_back(std::move(ability));
  return *abilities_.back();
}

void Locomotion::AddForce(Vec3 force) {
  if (!Finite(force)) {
    Refused(*this, "force is not finite; ignored");
    return;
  }
  // Several forces given before one step add up; Move applies the sum and clears it.
  pendingForce_ += force;
}

void Locomotion::SetPosition(Vec3 position) {
  if (!Finite(position)) {
    Refused(*this, "position is not finite; ignored");
    return;
  }
  transform().SetPosition(position);
  Placed();
}

void Locomotion::SetPositionAndRotation(Vec3 position, Quat rotation) {
  if (!Finite(position) || !std::isfinite(rotation.w)) {
    Refused(*this, "pose is not finite; ignored");
    return;
  }
  transform().SetPositionAndRotation(position, glm::normalize(rotation));
  Placed();
}

// Shared tail of both placements. The fall height restarts here, so being moved down does not
// count as a fall, and placed_ lets the next step also push the capsule out of static colliders.
void Locomotion::Placed() {
  velocity_ = Vec3(0.0f);
  pendingForce_ = Vec3(0.0f);
  grounded_ = false;
  ground_.Reset();
  fallStartY_ = transform().position().y;
  placed_ = true;
  if (Health* h = FindHealth(); h && !h->IsAlive()) h->Revive();
  if (PhysicsWorld* w = engine().FindService<PhysicsWorld>()) w->Teleported(gameObject());
}


Health* Locomotion::FindHealth() const {
  const auto& comps = gameObject().components();
  if (Health* h = health_.Get(); h && healthIndex_ < comps.size() && comps[healthIndex_].get() == h) return h;
  health_.Reset();
  for (std::size_t i = 0; i < comps.size(); ++i)
    if (!comps[i]->IsDestroyed())
      if (auto* h = detail::ComponentCast<Health>(comps[i].get())) {
        health_ = h;
        healthIndex_ = i;
        return h;
      }
  return nullptr;
}

bool Locomotion::ControlsAllowed() const {
  if (IsRagdoll()) return false;
  const Health* h = FindHealth();
  // A character without a Health counts as alive.
  return !h || h->IsAlive();
}

Collider* Locomotion::groundCollider() const { return grounded_ ? ground_.Get() : nullptr; }

void Locomotion::FixedUpdate() {
  if (!valid_) return;
  Move(engine().fixedDeltaTime());
}

void Locomotion::Land(float fallHeight) {
  if (Health* h = FindHealth()) h->OnLanded(fallHeight);
}

// One move: the state its steps share, from the character's pose at the start to what
// it stands on at the end.
struct Locomotion::Mover {
  Locomotion& l;
  PhysicsWorld& world;
  Transform& t;
  const float dt;
  const CapsuleShape shape;
  float cosSlope = 0.0f;
  Vec3 start{0.0f};
  Vec3 p{0.0f};  // where it is so far
  // The ground it stood on: its pose now, and how far it carried the character.
  Collider* ground = nullptr;
  Vec3 gp{0.0f};
  Quat gq = QuatIdentity();
  Vec3 carry{0.0f};
  bool groundMoved = false;
  // Velocity, and the step's motion from it.
  bool control = false;
  Vec3 vh{0.0f};
  float vy = 0.0f;
  bool airborne = false;
  Vec3 hmove{0.0f};
  float ymove = 0.0f;
  float lifted = 0.0f;  // how far the lift went up
  // What it stands on at the end.
  bool nowGrounded = false;
  Collider* newGround = nullptr;

  Mover(Locomotion& loco, PhysicsWorld& w, float step)
      : l(loco), world(w), t(loco.transform()), dt(step), shape{loco.radius, loco.height} {}

  bool Start();
  void RideGround();
  void Accelerate();
  void Turn();
  bool Plan();
  void Lift();
  void Slide();
  void Drop();
  void PushOut();
  void Store();
};

void Locomotion::Move(float dt) {
  if (!world_) world_ = &Physics(engine());
  Mover m(*this, *world_, dt);
  if (!m.Start()) return;
  m.RideGround();
  m.Accelerate();
  m.Turn();
  if (m.Plan()) {
    m.nowGrounded = true;
    m.newGround = m.ground;
  } else {
    m.Lift();
    m.Slide();
    m.Drop();
  }
  m.PushOut();
  m.Store();
}

// From a finite position only.
bool Locomotion::Mover::Start() {
  cosSlope = l.cosSlope_.Of({l.maxSlope, 0, 0, 0}, [&] { return std::cos(glm::radians(l.maxSlope)); });
  start = t.position();
  if (!Finite(start)) {
    if (!l.badPoseLogged_) Refused(l, "position is not finite; it stands still until placed");
    l.badPoseLogged_ = true;
    return false;
  }
  l.badPoseLogged_ = false;
  p = start;
  return true;
}

// Carried by what it stands on.
void Locomotion::Mover::RideGround() {
  ground = l.ground_.Get();
  if (!l.grounded_ || !ground) return;
  const Transform& gt = ground->transform();
  gp = gt.position();
  gq = gt.rotation();
  if (gp != l.groundPosition_ || gq != l.groundRotation_) {
    const Vec3 local = glm::inverse(l.groundRotation_) * (l.groundAt_ - l.groundPosition_);
    carry = gp + gq * local - start;
    groundMoved = true;
  }
}

// Velocity: the motor on the ground, some steering in the air, forces and gravity.
void Locomotion::Mover::Accelerate() {
  control = l.ControlsAllowed();
  const Vec3 wish = control ? l.input_ * l.speed : Vec3(0.0f);
  vh = Flat(l.velocity_);
  const float d = std::clamp(l.groundDamping, 0.0f, 1.0f);
  const float alpha = l.alpha_.Of({d, dt, 0, 0}, [&] { return 1.0f - std::pow(1.0f - d, dt * 60.0f); });
  if (l.grounded_) {
    Vec3 change = (wish - vh) * alpha;
    const float cap = l.acceleration * dt;
    if (control && glm::length(change) > cap) change *= cap / glm::length(change);
    vh += change;
    if (glm::length(wish) == 0.0f && glm::length(vh) < kRest) vh = Vec3(0.0f);
  } else if (control && glm::length(wish) > 0.0f) {
    Vec3 change = (wish - vh) * (alpha * l.airControl);
    const float cap = l.acceleration * l.airControl * dt;
    if (glm::length(change) > cap) change *= cap / glm::length(change);
    vh += change;
  }
  vy = l.velocity_.y;
  if (l.grounded_ && vy < 0.0f) vy = 0.0f;
  const Vec3 push = l.pendingForce_ * (dt / l.mass);
  l.pendingForce_ = Vec3(0.0f);
  vh += Flat(push);
  vy += push.y;
  airborne = !l.grounded_ || vy > 0.0f;
  if (airborne) vy = std::max(vy - l.gravity * dt, -l.maxFallSpeed);
}

// Turn towards where it is told to go.
void Locomotion::Mover::Turn() {
  const Vec3& input = l.input_;
  if (!(control && glm::length(input) > 0.01f && l.turnSpeed > 0.0f)) return;
  const float want = l.want_.Of({input.x, input.z, 0, 0}, [&] { return std::atan2(input.x, input.z); });
  const Quat q = t.rotation();
  const float have = l.have_.Of({q.w, q.x, q.y, q.z}, [&] {
    const Vec3 f = Forward(q);
    return std::atan2(f.x, f.z);
  });
  float diff = want - have;
  while (diff > glm::pi<float>()) diff -= glm::two_pi<float>();
  while (diff < -glm::pi<float>()) diff += glm::two_pi<float>();
  const float maxTurn = glm::radians(l.turnSpeed) * dt;
  const float yaw = have + std::clamp(diff, -maxTurn, maxTurn);
  const Quat turned = glm::angleAxis(yaw, Vec3(0, 1, 0));
  // Facing just where it faced already (running straight): no change to pass on.
  if (t.parent() || std::memcmp(&turned, &q, sizeof(Quat)) != 0) t.SetRotation(turned);
}

// The step's motion, and whether it stands still: only while its ground is still there
// and still (a tile that gives way disables its collider under a character that does not move).
bool Locomotion::Mover::Plan() {
  hmove = vh * dt + Flat(carry);
  ymove = vy * dt + carry.y;
  const bool groundThere = ground && ground->isActiveAndEnabled();
  return hmove == Vec3(0.0f) && ymove == 0.0f && l.grounded_ && groundThere && !groundMoved;
}

// Up: a rise, plus the step lift when walking.
void Locomotion::Mover::Lift() {
  const float lift = (l.grounded_ && !airborne) ? l.stepOffset : 0.0f;
  const float rise = std::max(ymove, 0.0f) + lift;
  if (!(rise > 0.0f)) return;
  CastHit hit;
  if (world.CapsuleCast(shape, p, p + Vec3(0, rise, 0), hit, &l.gameObject())) {
    lifted = std::max(0.0f, hit.fraction * rise - kSkin);
    if (ymove > 0.0f && lifted < ymove) vy = 0.0f;  // head against a ceiling
  } else {
    lifted = rise;
  }
  p.y += lifted;
}

// Across, sliding along what it meets.
void Locomotion::Mover::Slide() {
  Vec3 delta = hmove;
  for (int i = 0; i < kSlideIterations && glm::length(delta) > 1e-6f; ++i) {
    CastHit hit;
    if (!world.CapsuleCast(shape, p, p + delta, hit, &l.gameObject())) {
      p += delta;
      break;
    }
    const float dist = glm::length(delta);
    p += delta * (std::max(0.0f, hit.fraction * dist - kSkin) / dist);
    Vec3 n = hit.normal;
    if (glm::dot(n, delta) > 0.0f) n = -n;
    if (n.y < cosSlope) {  // a wall: slide sideways only
      n.y = 0.0f;
      if (glm::length(n) < 1e-6f) break;
      n = glm::normalize(n);
    }
    Vec3 rest = delta * (1.0f - hit.fraction);
    rest -= n * glm::dot(rest, n);
    if (n.y < cosSlope) rest.y = 0.0f;
    const float into = glm::dot(vh, Flat(n));
    if (into < 0.0f && glm::length(Flat(n)) > 0.0f) vh -= glm::normalize(Flat(n)) * into;
    delta = rest;
  }
}

// Down: undo the lift, fall, and find the ground.
void Locomotion::Mover::Drop() {
  const float fall = std::max(-ymove, 0.0f);
  const float snap = (l.grounded_ && !airborne) ? kSnap : 0.0f;
  const float drop = lifted - std::max(ymove, 0.0f) + fall + snap;
  const float dropNoSnap = std::max(lifted - std::max(ymove, 0.0f), 0.0f) + fall;
  if (!(drop > 0.0f)) return;
  CastHit hit;
  if (!world.CapsuleCast(shape, p, p - Vec3(0, drop, 0), hit, &l.gameObject())) {
    p.y -= dropNoSnap;
    return;
  }
  p.y -= std::max(0.0f, hit.fraction * drop - kSkin);
  Vec3 n = hit.normal;
  if (n.y < 0.0f) n = -n;
  if (n.y >= cosSlope && vy <= 0.0f) {
    nowGrounded = true;
    newGround = hit.collider;
    vy = 0.0f;
  } else if (n.y < cosSlope) {
    // Too steep to stand on: slide off it.
    Vec3 away = Flat(n);
    if (glm::length(away) > 1e-6f) vh += glm::normalize(away) * (l.gravity * dt * 0.5f);
  }
}

// Pushed out of what moved into it. The static course does not move and the sweeps
// above keep clear of it, so it only counts right after a placement (a respawn point
// a little inside the floor).
void Locomotion::Mover::PushOut() {
  const bool includeStatic = l.placed_;
  l.placed_ = false;
  std::vector<Penetration> pens;
  float pushed = 0.0f;
  for (int i = 0; i < kPushIterations && pushed < kMaxPush; ++i) {
    world.CapsuleOverlaps(shape, p, &l.gameObject(), pens, includeStatic);
    if (pens.empty()) break;
    const Penetration& pen = pens.front();
    const float amount = std::min(pen.depth + kSkin * 0.5f, kMaxPush - pushed);
    p += pen.normal * amount;
    pushed += amount;
    if (pen.normal.y >= cosSlope && vy <= 0.0f) {
      nowGrounded = true;
      newGround = pen.collider;
      vy = 0.0f;
    } else {
      const Vec3 n = Flat(pen.normal);
      const float into = glm::dot(vh, n);
      if (into < 0.0f && glm::length(n) > 1e-6f) vh -= n * (into / glm::dot(n, n));
    }
  }
}

// The new pose and velocity, a landing, and the ground it now stands on.
void Locomotion::Mover::Store() {
  // Standing on the same ground at the same height: keep the height exactly, so a
  // character at rest reads the same height step after step.
  if (nowGrounded && l.grounded_ && newGround == ground && !groundMoved && std::abs(p.y - start.y) < 1e-3f)
    p.y = start.y;

  if (p != start) t.SetPosition(p);
  l.velocity_ = Vec3(vh.x, vy, vh.z);

  if (nowGrounded && !l.grounded_) l.Land(l.fallStartY_ - p.y);
  if (nowGrounded || p.y > l.fallStartY_) l.fallStartY_ = p.y;
  const bool sameGround = l.grounded_ && ground && newGround == ground;  // its pose read above
  l.grounded_ = nowGrounded;
  if (l.ground_.Get() != newGround) l.ground_ = newGround;
  if (newGround) {
    l.groundPosition_ = sameGround ? gp : newGround->transform().position();
    l.groundRotation_ = sameGround ? gq : newGround->transform().rotation();
    l.groundAt_ = p;
  }
}

}  // namespace pr
