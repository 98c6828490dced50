/*
 * Looks up component types, their fields and their methods by name, and reads object references
 * from content values. A reference field first checks for an explicit null, then has the
 * FieldContext resolve the object.
 */
#include "platform/core/TypeRegistry.h"

#include <atomic>

#include "platform/core/Component.h"
#include "platform/core/Transform.h"

namespace pr {

std::uint32_t NextTypeId() {
  static std::atomic<std::uint32_t> next{0};
  // Relaxed order is enough: the ids need only differ, and they order no other memory.
  return next.fetch_add(1, std::memory_order_relaxed);
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second;
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
  auto it = methods.find(std::string(n));
  return it == methods.end() ? nullptr : &it->second;
}

bool TypeInfo::IsA(std::string_view typeName) const {
  if (name == typeName) return true;
  // One level is enough, because Inherit also copies the base's own bases into this list.
  for (const TypeInfo* b : bases)
    if (b->name == typeName) return true;
  return false;
}

// Both a plain null and an object such as {"ref": null} mean no reference.
bool IsNullRef(const Value& v) {
  if (v.IsNull()) return true;
  const Value* r = v.Find("ref");
  return r && r->IsNull();
}

bool FieldTraits<Ref<SceneObject>>::Read(const Value& v, Ref<SceneObject>& out, FieldContext& ctx,
                                         std::string& err) {
  if (IsNullRef(v)) return out.Reset(), true;
  SceneObject* o = ctx.ResolveObject(v, err);
  // A failed lookup leaves `out` as it was.
  if (!o) return false;
  out = Ref<SceneObject>(o);
  return true;
}

bool FieldTraits<Ref<Transform>>::Read(const Value& v, Ref<Transform>& out, FieldContext& ctx, std::string& err) {
  if (IsNullRef(v)) return out.Reset(), true;
  SceneObject* o = ctx.ResolveObject(v, err);
  if (!o) return false;
  out = Ref<Transform>(&o->transform());
  return true;
}

}  // namespace pr
