#pragma once
// A node of the scene graph: name, tag, layer, active flags, a Transform, owned
// components and owned children.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Transform.h"

namespace pr {

class Component;
class Engine;
struct TypeInfo;

class SceneObject : public Object {
 public:
  SceneObject(Engine& engine, std::string name);
  ~SceneObject() override;

  Engine& engine() const { return engine_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void SetLayer(int l) { layer_ = l; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  // Survives scene loads (only root objects can; a child is moved to the root first).
  void DontDestroyOnLoad();
  bool survivesLoads() const { return survivesLoads_; }
  bool isDestroying() const { return destroying_; }

  // Components, in the order they were added.
  template <typename T, typename... Args>
  T& AddComponent(Args&&... args);
  Component* AddComponent(const TypeInfo& type);
  template <typename T>
  T* GetComponent() const;
  template <typename T>
  std::vector<T*> GetComponents() const;
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <typename T>
  T* GetComponentInParent() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Changes whenever a component joins or leaves the list, so a cache of it can tell it is stale.
  std::uint64_t componentsEpoch() const { return componentsEpoch_; }
  // The components that hear trigger stays (`stays`), or any trigger event: how many, and
  // the place in the list of the first. Asked of both sides of every contact on every step,
  // so it is worked out again only when the list changes.
  struct Hearers {
    std::size_t count = 0;
    std::size_t first = 0;
  };
  Hearers TriggerHearers(bool stays) const;

  // Children, owned here, in order.
  const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
  SceneObject* parentObject() const { return parent_; }
  SceneObject* FindChild(std::string_view childName) const;
  SceneObject* ChildAt(std::size_t index) const;
  // Object path from the root, names joined by '/'.
  std::string Path() const;

 private:
  friend class Engine;
  friend class Transform;
  friend class Component;

  Component& Attach(std::unique_ptr<Component> c, const TypeInfo& type);
  void PropagateActive(bool parentActive);

  Engine& engine_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool survivesLoads_ = false;
  bool destroying_ = false;
  Transform transform_;
  SceneObject* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  std::uint64_t componentsEpoch_ = 0;
  mutable std::uint64_t hearersEpoch_ = ~std::uint64_t{0};  // the list's epoch when they were found
  mutable Hearers stayHearers_, hookHearers_;
};

}  // namespace pr

// The member templates are defined in SceneObject.inl, included by Component.h.
