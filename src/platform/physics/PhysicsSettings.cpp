/*
 * Checks a scene's gravity and layer pairs and, on waking, hands them to the engine's physics
 * world. It is all or nothing: one fault leaves both gravity and pairs unapplied, and only the
 * first fault is logged.
 */
#include "platform/physics/PhysicsSettings.h"

#include <cmath>
#include <string>

#include "platform/physics/PhysicsWorld.h"

namespace pr {

void PhysicsSettings::Validate(const PhysicsSettings& s, Validation& v) {
  if (!std::isfinite(s.gravity.x) || !std::isfinite(s.gravity.y) || !std::isfinite(s.gravity.z))
    v.Fail("gravity", "must be finite numbers");
  if (s.ignoreLayerPairs.size() % 2 != 0)
    v.Fail("ignoreLayerPairs", "must hold pairs of layers, got " + std::to_string(s.ignoreLayerPairs.size()) + " entries");
  for (int layer : s.ignoreLayerPairs)
    if (layer < 0 || layer > 31) {
      v.Fail("ignoreLayerPairs", "layers lie in 0..31, got " + std::to_string(layer));
      break;
    }
}

void PhysicsSettings::Awake() {
  Validation v;
  Validate(*this, v);
  if (!v.ok()) {
    LogError("PhysicsSettings on '", gameObject().name(), "': ", v.faults()[0].field, " ", v.faults()[0].reason,
             "; ignored");
    return;
  }
  PhysicsWorld& w = Physics(engine());
  w.SetGravity(gravity);
  // Steps two entries at a time: [0, 8, 3, 9] parts 0 from 8 and 3 from 9. An empty list sets no
  // pairs.
  for (std::size_t i = 0; i + 1 < ignoreLayerPairs.size(); i += 2)
    w.IgnoreLayerCollision(ignoreLayerPairs[i], ignoreLayerPairs[i + 1]);
}

}  // namespace pr
