#pragma once
// Member templates of SceneObject; needs Component complete.
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "platform/core/TypeInfo.h"

namespace pr {

template <typename T>
const TypeInfo& TypeOf() {
  static const TypeInfo info = [] {
    TypeInfo t;
    t.name = std::string(T::kTypeName);
    t.id = NextTypeId();
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
      t.add = [](SceneObject& o) -> Component& { return o.template AddComponent<T>(); };
    // A per-frame hook is overridden when its member pointer no longer names Component's.
    t.hasUpdate = !std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>;
    t.hasLateUpdate = !std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>;
    t.hasFixedUpdate = !std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>;
    t.hasTriggerStay = !std::is_same_v<decltype(&T::OnTriggerStay), decltype(&Component::OnTriggerStay)>;
    t.hasTriggerHooks = !std::is_same_v<decltype(&T::OnTriggerEnter), decltype(&Component::OnTriggerEnter)> ||
                        t.hasTriggerStay ||
                        !std::is_same_v<decltype(&T::OnTriggerExit), decltype(&Component::OnTriggerExit)>;
    TypeBuilder<T> b(t);
    if constexpr (requires { T::Reflect(b); }) T::Reflect(b);
    if constexpr (requires(const T& c, Validation& v) { T::Validate(c, v); })
      t.validate = [](const Component& c, Validation& v) { T::Validate(static_cast<const T&>(c), v); };
    return t;
  }();
  return info;
}

namespace detail {
// Whether a component of a given registered type is a T never changes, so the answer of
// the first dynamic_cast is kept per (T, type id); later lookups read one byte. Entries:
// 0 not known yet, 1 not a T, 2 a T. Relaxed atomics: engines may run on several threads
// and at worst race to store the same answer.
inline constexpr std::uint32_t kCastCacheTypes = 1024;
template <typename T>
inline std::atomic<std::uint8_t> castCache[kCastCacheTypes];

template <typename T>
T* ComponentCast(Component* c) {
  if constexpr (std::is_base_of_v<Component, T> && !std::is_same_v<T, Component>) {
    const std::uint32_t id = c->type().id;
    if (id < kCastCacheTypes) {
      std::atomic<std::uint8_t>& e = castCache<T>[id];
      std::uint8_t known = e.load(std::memory_order_relaxed);
      if (known == 0) {
        known = dynamic_cast<T*>(c) ? 2 : 1;
        e.store(known, std::memory_order_relaxed);
      }
      return known == 2 ? static_cast<T*>(c) : nullptr;
    }
  }
  return dynamic_cast<T*>(c);
}
}  // namespace detail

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
      if (T* t = detail::ComponentCast<T>(c.get())) return t;
  return nullptr;
}

template <typename T>
std::vector<T*> SceneObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_)
    if (!c->IsDestroyed())
      if (T* t = detail::ComponentCast<T>(c.get())) out.push_back(t);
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
