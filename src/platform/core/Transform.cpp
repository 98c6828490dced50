/*
 * Derives world poses by climbing the parent chain on each call, and turns world values back into
 * the local ones a transform stores. Nothing in world space is cached, so the cost grows with
 * depth. SetPosition and SetRotation go through the parent's inverse, then call Changed() to count
 * the change and tell the watcher. The hierarchy itself lives in the SceneObjects: SetParent moves
 * the owning pointer from one list to another.
 */
#include "platform/core/Transform.h"

#include "platform/core/Component.h"

namespace pr {

std::weak_ptr<char> detail::TokenOf(const Transform* t) { return t->gameObject().LifeToken(); }

Vec3 Transform::position() const {
  const Transform* p = parent();
  if (!p) return localPosition_;
  return p->TransformPoint(localPosition_);
}

Quat Transform::rotation() const {
  const Transform* p = parent();
  return p ? p->rotation() * localRotation_ : localRotation_;
}

// Multiplied axis by axis without regard to rotation, so only approximate below a rotated parent
// with uneven scale.
Vec3 Transform::lossyScale() const {
  const Transform* p = parent();
  return p ? p->lossyScale() * localScale_ : localScale_;
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
  // Scale, then rotate, then move: at (1, 0, 0) with scale 2 and no rotation, (3, 0, 0) becomes
  // (7, 0, 0).
  return position() + rotation() * (lossyScale() * local);
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
  const Vec3 s = lossyScale();
  const Vec3 d = glm::inverse(rotation()) * (world - position());
  // An axis scaled to 0 cannot be undone; it gives 0 instead of dividing by zero.
  return Vec3(s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0);
}

void Transform::SetPosition(const Vec3& world) {
  const Transform* p = parent();
  localPosition_ = p ? p->InverseTransformPoint(world) : world;
  Changed();
}

void Transform::SetRotation(const Quat& world) {
  const Transform* p = parent();
  localRotation_ = p ? glm::normalize(glm::inverse(p->rotation()) * world) : world;
  Changed();
}

void Transform::LookAt(const Vec3& worldTarget, const Vec3& up) {
  const Vec3 dir = worldTarget - position();
  // A target this close gives no usable direction, so the rotation stays.
  if (glm::length(dir) < 1e-6f) return;
  SetRotation(QuatLookRotation(dir, up));
}

Transform* Transform::parent() const {
  SceneObject* p = owner_.parentObject();
  return p ? &p->transform() : nullptr;
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (Transform* p = t->parent()) t = p;
  return const_cast<Transform*>(t);
}

std::size_t Transform::childCount() const { return owner_.children().size(); }

Transform* Transform::GetChild(std::size_t index) const {
  SceneObject* c = owner_.ChildAt(index);
  return c ? &c->transform() : nullptr;
}

Transform* Transform::Find(std::string_view childName) const {
  SceneObject* c = owner_.FindChild(childName);
  return c ? &c->transform() : nullptr;
}

bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent())
    if (t == &other) return true;
  return false;
}

void Transform::SetParent(Transform* newParent, bool keepWorld) {
  if (newParent == parent()) return;
  // IsChildOf counts the transform itself, so this also refuses an object as its own parent; a
  // cycle would make climbs to the root endless.
  if (newParent && newParent->IsChildOf(*this)) {
    owner_.engine().log().Error(LogText("SetParent: '", owner_.name(), "' cannot become a child of its own descendant '",
                                        newParent->gameObject().name(), "'"));
    return;
  }
  // Read before the move, since these follow the parent chain that changes below.
  const Vec3 wp = position();
  const Quat wr = rotation();
  const Vec3 ws = lossyScale();
  Engine& engine = owner_.engine();
  // From here `self` owns the object and this transform with it; returning before a list takes it
  // would destroy both.
  std::unique_ptr<SceneObject> self = engine.Detach(owner_);
  SceneObject* np = newParent ? &newParent->gameObject() : nullptr;
  owner_.parent_ = np;
  Changed();
  if (np)
    np->children_.push_back(std::move(self));
  else
    engine.roots_.push_back(std::move(self));
  if (keepWorld) {
    SetRotation(wr);
    SetPosition(wp);
    const Vec3 ps = newParent ? newParent->lossyScale() : Vec3(1.0f);
    // World scale 6 under a parent's 3 becomes local 2; where the parent has 0, the world number
    // is kept.
    localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
  }
  owner_.PropagateActive(np ? np->activeInHierarchy() : true);
}

}  // namespace pr
