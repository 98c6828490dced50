#pragma once
// Member templates of SceneObject; needs Component complete.
#include <memory>

#include "platform/core/TypeInfo.h"

namespace pr {

template <typename T>
const TypeInfo& TypeOf() {
  static const TypeInfo info = [] {
    TypeInfo t;
    t.name = std::string(T::kTypeName);
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
      t.add = [](SceneObject& o) -> Component& { return o.template AddComponent<T>(); };
    // A per-frame hook is overridden when its member pointer no longer names Component's.
    t.hasUpdate = !std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>;
    t.hasLateUpdate = !std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>;
    t.hasFixedUpdate = !std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>;
    t.hasTriggerHooks = !std::is_same_v<decltype(&T::OnTriggerEnter), decltype(&Component::OnTriggerEnter)> ||
                        !std::is_same_v<decltype(&T::OnTriggerStay), decltype(&Component::OnTriggerStay)> ||
                        !std::is_same_v<decltype(&T::OnTriggerExit), decltype(&Component::OnTriggerExit)>;
    TypeBuilder<T> b(t);
    if constexpr (requires { T::Reflect(b); }) T::Reflect(b);
    if constexpr (requires(const T& c, Validation& v) { T::Validate(c, v); })
      t.validate = [](const Component& c, Validation& v) { T::Validate(static_cast<const T&>(c), v); };
    return t;
  }();
  return info;
}


template <typename T, typename... Args>
T& SceneObject::AddComponent(Args&&... args) {
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *c;
  Attach(std::move(c), TypeOf<T>());
  return ref;
}

template <typename T>
T* SceneObject::GetComponent() const {
  for (const auto& c : components_)
    if (!c->IsDestroyed())
      if (T* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <typename T>
std::vector<T*> SceneObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_)
    if (!c->IsDestroyed())
      if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <typename T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (const auto& child : children_)
    if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <typename T>
T* SceneObject::GetComponentInParent() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (T* t = o->GetComponent<T>()) return t;
  return nullptr;
}

}  // namespace pr
