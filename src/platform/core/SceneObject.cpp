/*
 * Keeps a scene node's component list and its effective active state, and turns changes of either
 * into component hooks. SetActive and Attach both decide when a component wakes: at once on an
 * active object, later while the engine is building. Activity flows from parent to children, each
 * node combining its own flag with its parent's result.
 */
#include "platform/core/SceneObject.h"

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"

namespace pr {

SceneObject::SceneObject(Engine& engine, std::string name)
    : engine_(engine), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() = default;

SceneObject::Hearers SceneObject::TriggerHearers(bool stays) const {
  // The two epochs start out different, so the first call scans too. With a count of 0, `first`
  // stays 0 and names no hearer.
  if (hearersEpoch_ != componentsEpoch_) {
    stayHearers_ = hookHearers_ = Hearers{};
    const auto note = [](Hearers& h, std::size_t i) {
      if (h.count++ == 0) h.first = i;
    };
    for (std::size_t i = 0; i < components_.size(); ++i) {
      const TypeInfo& type = components_[i]->type();
      if (type.hasTriggerStay) note(stayHearers_, i);
      if (type.hasTriggerHooks) note(hookHearers_, i);
    }
    hearersEpoch_ = componentsEpoch_;
  }
  return stays ? stayHearers_ : hookHearers_;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  PropagateActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void SceneObject::PropagateActive(bool parentActive) {
  const bool now = parentActive && activeSelf_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    if (now) engine_.startsDirty_ = true;
    // Index loop: a hook may add components to this object.
    for (std::size_t i = 0; i < components_.size(); ++i) {
      Component& c = *components_[i];
      if (c.IsDestroyed()) continue;
      if (now) {
        // A component attached to an inactive object outside a build was never woken, so its first
        // activation does it here. During a build, Attach has already queued it in pendingWake_.
        if (!c.awoken_) {
          if (engine_.buildDepth_ == 0) engine_.Wake(c);
        } else if (c.enabled_ && !c.enabledCalled_) {
          // Set before the hook, so a SetActive call made inside OnEnable sees the current state
          // and cannot enable it twice.
          c.enabledCalled_ = true;
          c.OnEnable();
        }
      } else if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        c.OnDisable();
      }
    }
  }
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->PropagateActive(activeInHierarchy_);
}

void SceneObject::DontDestroyOnLoad() {
  if (parent_) transform_.SetParent(nullptr, true);
  survivesLoads_ = true;
}

Component* SceneObject::AddComponent(const TypeInfo& type) {
  if (!type.add) return nullptr;
  return &type.add(*this);
}

Component& SceneObject::Attach(std::unique_ptr<Component> c, const TypeInfo& type) {
  Component& ref = *c;
  ref.object_ = this;
  ref.type_ = &type;
  components_.push_back(std::move(c));
  // Makes the cached trigger hearers stale.
  ++componentsEpoch_;
  engine_.Register(ref);
  if (engine_.buildDepth_ > 0)
    engine_.pendingWake_.push_back(&ref);
  else if (activeInHierarchy_)
    engine_.Wake(ref);
  return ref;
}

SceneObject* SceneObject::FindChild(std::string_view childName) const {
  // Destroyed children can still be in the list, so a live one of the same name further on is
  // found instead.
  for (const auto& c : children_)
    if (c->name_ == childName && !c->IsDestroyed()) return c.get();
  return nullptr;
}

SceneObject* SceneObject::ChildAt(std::size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

std::string SceneObject::Path() const {
  return parent_ ? parent_->Path() + "/" + name_ : name_;
}

}  // namespace pr
