#include "platform/physics/TriggerDispatch.h"

#include <vector>

#include "platform/physics/Collider.h"

namespace pr {
namespace {

enum class Kind { Enter, Stay, Exit };

struct Receiver {
  SceneObject* object;
  Collider* argument;
};

void Deliver(Kind kind, Collider& trigger, Collider& other) {
  // Who hears of it: both colliders' objects and both body roots (a character's root
  // hears its hitbox's contacts whether the other side is a trigger or a solid body).
  std::vector<Receiver> receivers;
  auto add = [&](SceneObject* o, Collider* arg) {
    if (!o) return;
    for (const Receiver& r : receivers)
      if (r.object == o) return;
    receivers.push_back({o, arg});
  };
  add(&trigger.gameObject(), &other);
  add(trigger.bodyRoot(), &other);
  add(&other.gameObject(), &trigger);
  add(other.bodyRoot(), &trigger);

  for (const Receiver& r : receivers) {
    if (r.object->IsDestroyed() || r.object->isDestroying()) continue;
    // A copy with lifetime checks: a receiver may add or remove components.
    std::vector<Ref<Component>> comps;
    for (const auto& c : r.object->components()) comps.emplace_back(c.get());
    Ref<Collider> arg(r.argument);
    for (const Ref<Component>& ref : comps) {
      Component* c = ref.Get();
      if (!c || !c->isActiveAndEnabled() || !arg) continue;
      switch (kind) {
        case Kind::Enter: c->OnTriggerEnter(*arg); break;
        case Kind::Stay: c->OnTriggerStay(*arg); break;
        case Kind::Exit: c->OnTriggerExit(*arg); break;
      }
    }
  }
}

}  // namespace

void SendTriggerEnter(Collider& trigger, Collider& other) { Deliver(Kind::Enter, trigger, other); }
void SendTriggerStay(Collider& trigger, Collider& other) { Deliver(Kind::Stay, trigger, other); }
void SendTriggerExit(Collider& trigger, Collider& other) { Deliver(Kind::Exit, trigger, other); }

}  // namespace pr
