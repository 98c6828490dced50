/*
 * Adds the three collider shapes, the rigid body, the two motion components and the physics
 * settings to the registry it is given, in one chain.
 */
#include "platform/physics/PhysicsTypes.h"

#include "platform/core/TypeRegistry.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Oscillator.h"
#include "platform/physics/PhysicsSettings.h"
#include "platform/physics/PlatformMover.h"
#include "platform/physics/Rigidbody.h"

namespace pr {

void RegisterPhysicsTypes(TypeRegistry& r) {
  r.Add<BoxCollider>().Add<SphereCollider>().Add<CapsuleCollider>().Add<Rigidbody>().Add<Oscillator>().Add<PlatformMover>().Add<PhysicsSettings>();
}

}  // namespace pr
