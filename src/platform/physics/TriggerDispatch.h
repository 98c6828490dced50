#pragma once
// Delivers a trigger event exactly as the physics world does: to the components of the
// trigger's object and of its body root, then to those of the other collider's object and
// of its body root, each with the opposite collider as argument. Tests use it to inject contacts.
namespace pr {

class Collider;
class PhysicsWorld;

void SendTriggerEnter(Collider& trigger, Collider& other);
void SendTriggerStay(Collider& trigger, Collider& other);
void SendTriggerExit(Collider& trigger, Collider& other);

// The same from the world that tracks the pair (it knows the body roots at hand).
void SendTriggerEnter(const PhysicsWorld& w, Collider& trigger, Collider& other);
void SendTriggerStay(const PhysicsWorld& w, Collider& trigger, Collider& other);
void SendTriggerExit(const PhysicsWorld& w, Collider& trigger, Collider& other);

}  // namespace pr
