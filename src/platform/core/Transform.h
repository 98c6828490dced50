#pragma once
// The pose of a scene object in its parent's space, and the ordered children. World
// values are derived from the parent chain on request.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Math.h"

namespace pr {

class SceneObject;
class Transform;

// Told when a transform it watches changes (its local pose or its parent).
class TransformWatcher {
 public:
  virtual void TransformChanged(const Transform& t) = 0;

 protected:
  ~TransformWatcher() = default;
};

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& gameObject() const { return owner_; }

  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  void SetLocalPosition(const Vec3& p) {
    localPosition_ = p;
    Changed();
  }
  void SetLocalRotation(const Quat& q) {
    localRotation_ = q;
    Changed();
  }
  void SetLocalScale(const Vec3& s) {
    localScale_ = s;
    Changed();
  }
  Vec3 localEulerAngles() const { return EulerFromQuat(localRotation_); }
  void SetLocalEulerAngles(const Vec3& deg) { SetLocalRotation(QuatFromEuler(deg)); }

  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  Vec3 eulerAngles() const { return EulerFromQuat(rotation()); }
  void SetPosition(const Vec3& world);
  void SetRotation(const Quat& world);
  void SetEulerAngles(const Vec3& deg) { SetRotation(QuatFromEuler(deg)); }
  void SetPositionAndRotation(const Vec3& p, const Quat& q) {
    SetRotation(q);
    SetPosition(p);
  }

  Vec3 forward() const { return Forward(rotation()); }
  Vec3 right() const { return Right(rotation()); }
  Vec3 up() const { return Up(rotation()); }
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  void LookAt(const Vec3& worldTarget, const Vec3& up = Vec3(0, 1, 0));
  void Translate(const Vec3& worldDelta) { SetPosition(position() + worldDelta); }
  void Rotate(const Vec3& eulerDegrees) { SetLocalRotation(localRotation_ * QuatFromEuler(eulerDegrees)); }

  // Hierarchy (the children are owned by the SceneObject).
  Transform* parent() const;
  Transform* root() const;
  std::size_t childCount() const;
  Transform* GetChild(std::size_t index) const;  // nullptr past the end
  Transform* Find(std::string_view childName) const;  // a direct child by name
  // Re-parents; keeps the world pose when `keepWorld` (the default), else the local one.
  void SetParent(Transform* newParent, bool keepWorld = true);
  bool IsChildOf(const Transform& other) const;

  // Counts the changes of the local pose and the parent; unchanged counts up a chain of
  // parents mean an unchanged world pose (the physics world skips those).
  std::uint64_t changes() const { return changes_; }
  // One watcher at most (the physics world watches the chains of its static colliders).
  void SetWatcher(TransformWatcher* w) { watcher_ = w; }

 private:
  SceneObject& owner_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_ = QuatIdentity();
  Vec3 localScale_{1.0f};
  std::uint64_t changes_ = 0;
  TransformWatcher* watcher_ = nullptr;

  void Changed() {
    ++changes_;
    if (watcher_) watcher_->TransformChanged(*this);
  }
};

}  // namespace pr
