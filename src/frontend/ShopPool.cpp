/*
 * Hands out shop entries and stacks the returned ones for reuse. GetObject marks each object it
 * creates with a PooledObject pointing to this pool, and ReturnObject keeps only objects whose
 * mark matches.
 */
#include "frontend/ShopPool.h"

#include "frontend/PooledObject.h"

namespace pr {

void ShopPool::Validate(const ShopPool& c, Validation& v) {
  if (c.prefab.empty())
    v.Fail("prefab", "names no template");
  else
    v.NeedTemplate("prefab", c.prefab);
}

SceneObject* ShopPool::GetObject() {
  SceneObject* obj = nullptr;
  // Each pass pops one entry whether it is usable or not, so dead references leave the stack and
  // the loop ends at the latest when it is empty.
  while (!obj && !inactiveInstance.empty()) {
    obj = inactiveInstance.back().Get();
    inactiveInstance.pop_back();
    if (obj && obj->isDestroying()) obj = nullptr;  // destroyed entries are skipped
  }
  if (!obj) {
    obj = engine().Instantiate(prefab, Vec3(0.0f), QuatIdentity());
    if (!obj) {
      LogError("ShopPool '", gameObject().name(), "': cannot make an entry from template '", prefab, "'");
      return nullptr;
    }
    obj->AddComponent<PooledObject>().pool = this;
  }
  // A reused entry still hangs under the pool's object, where ReturnObject put it.
  obj->transform().SetParent(nullptr);
  obj->SetActive(true);
  return obj;
}

void ShopPool::ReturnObject(SceneObject& toReturn) {
  const PooledObject* mark = toReturn.GetComponent<PooledObject>();
  if (mark && mark->pool.Get() == this) {
    toReturn.transform().SetParent(&transform());
    toReturn.SetActive(false);
    inactiveInstance.emplace_back(toReturn);
    return;
  }
  engine().log().Warning(LogText(toReturn.name(), " was returned to a pool it wasn't spawned from! Destroying."));
  // Destroy waits for the end of the frame; the object leaves its parent now.
  toReturn.transform().SetParent(nullptr);
  engine().Destroy(toReturn);
}

}  // namespace pr
