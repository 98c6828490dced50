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
  Receiver receivers[4]{};
  int count = 0;
  auto add = [&](SceneObject* o, Collider* arg) {
    if (!o) return;
    for (int i = 0; i < count; ++i)
      if (receivers[i].object == o) return;
    receivers[count++] = {o, arg};
  };
  add(&trigger.gameObject(), &other);
  add(trigger.bodyRoot(), &other);
  add(&other.gameObject(), &trigger);
  add(other.bodyRoot(), &trigger);

  std::vector<Ref<Component>> listeners;
  for (int i = 0; i < count; ++i) {
    const Receiver& r = receivers[i];
    if (r.object->IsDestroyed() || r.object->isDestroying()) continue;
    // Only components that react to triggers; as references with lifetime checks, since a
    // receiver may add or remove components.
    listeners.clear();
    for (const auto& c : r.object->components())
      if (c->type().hasTriggerHooks) listeners.emplace_back(c.get());
    if (listeners.empty()) continue;
    Ref<Collider> arg(r.argument);
    for (const Ref<Component>& ref : listeners) {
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
