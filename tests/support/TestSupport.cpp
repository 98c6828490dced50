/*
 * Builds tagged test objects, setting the position after parenting so it stays a world position.
 */
#include "support/TestSupport.h"

namespace pr::test {

SceneObject& MakeObject(Engine& e, const std::string& name, Vec3 position, Transform* parent, const std::string& tag) {
  SceneObject& o = e.CreateObject(name, parent);
  o.transform().SetPosition(position);
  o.SetTag(tag);
  return o;
}

}  // namespace pr::test
