#pragma once
// Delivers a trigger event exactly as the physics world does: to the components of the
// trigger's object and of its body root, then to those of the other collider's object and
// of its body root, each with the opposite collider as argument. Tests use it to inject contacts.
namespace pr {

class Collider;

void SendTriggerEnter(Collider& trigger, Collider& other);
void SendTriggerStay(Collider& trigger, Collider& other);
void SendTriggerExit(Collider& trigger, Collider& other);

}  // namespace pr
