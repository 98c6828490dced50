#include "platform/physics/TriggerDispatch.h"

#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"

namespace pr {
namespace {

enum class Kind { Enter, Stay, Exit };

struct Receiver {
  SceneObject* object;
  Collider* argument;
};

// Collider::bodyRoot, asking the world at hand rather than looking it up.
SceneObject* RootOf(const Collider& c, const PhysicsWorld* world) {
  SceneObject* known = nullptr;
  if (world && world->KnownBodyRoot(c, known)) return known;
  return c.bodyRoot();
}

// Lists of listeners that keep their room, one per nesting level (a listener's reaction
// can deliver further events before the outer delivery is done).
struct ListenerLists {
  std::vector<std::vector<Ref<Component>>> levels;
  std::size_t depth = 0;
};

struct ListenerLease {
  explicit ListenerLease(ListenerLists& l) : lists(l), index(l.depth) {
    if (lists.levels.size() == index) lists.levels.emplace_back();
    ++lists.depth;
  }
  ~ListenerLease() {
    list().clear();
    --lists.depth;
  }
  // Not held across a nested delivery's growth of `levels`: looked up each time.
  std::vector<Ref<Component>>& list() { return lists.levels[index]; }
  ListenerLists& lists;
  std::size_t index;
};

void Call(Kind kind, Component& c, Collider& other) {
  switch (kind) {
    case Kind::Enter: c.OnTriggerEnter(other); break;
    case Kind::Stay: c.OnTriggerStay(other); break;
    case Kind::Exit: c.OnTriggerExit(other); break;
  }
}

void Deliver(Kind kind, Collider& trigger, Collider& other, const PhysicsWorld* world) {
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
  add(RootOf(trigger, world), &other);
  add(&other.gameObject(), &trigger);
  add(RootOf(other, world), &trigger);

  thread_local ListenerLists lists;
  ListenerLease lease(lists);
  for (int i = 0; i < count; ++i) {
    const Receiver& r = receivers[i];
    if (r.object->IsDestroyed() || r.object->isDestroying()) continue;
    // Only components that react to this kind of event (few hear of a contact going on);
    // as references with lifetime checks, since a receiver may add or remove components.
    const SceneObject::Hearers hearers = r.object->TriggerHearers(kind == Kind::Stay);
    if (hearers.count == 0) continue;
    const auto& components = r.object->components();
    // One listener (a contact's usual case) is called at once: nothing runs before it that
    // could take it away.
    if (hearers.count == 1) {
      Component& c = *components[hearers.first];
      Ref<Collider> arg(r.argument);
      if (c.isActiveAndEnabled() && arg) Call(kind, c, *arg);
      continue;
    }
    lease.list().clear();
    for (std::size_t i = hearers.first; i < components.size(); ++i) {
      const TypeInfo& type = components[i]->type();
      if (kind == Kind::Stay ? type.hasTriggerStay : type.hasTriggerHooks) lease.list().emplace_back(components[i].get());
    }
    Ref<Collider> arg(r.argument);
    for (std::size_t k = 0; k < lease.list().size(); ++k) {
      Component* c = lease.list()[k].Get();
      if (!c || !c->isActiveAndEnabled() || !arg) continue;
      Call(kind, *c, *arg);
    }
  }
}

}  // namespace

void SendTriggerEnter(Collider& trigger, Collider& other) { Deliver(Kind::Enter, trigger, other, nullptr); }
void SendTriggerStay(Collider& trigger, Collider& other) { Deliver(Kind::Stay, trigger, other, nullptr); }
void SendTriggerExit(Collider& trigger, Collider& other) { Deliver(Kind::Exit, trigger, other, nullptr); }

void SendTriggerEnter(const PhysicsWorld& w, Collider& trigger, Collider& other) { Deliver(Kind::Enter, trigger, other, &w); }
void SendTriggerStay(const PhysicsWorld& w, Collider& trigger, Collider& other) { Deliver(Kind::Stay, trigger, other, &w); }
void SendTriggerExit(const PhysicsWorld& w, Collider& trigger, Collider& other) { Deliver(Kind::Exit, trigger, other, &w); }

}  // namespace pr
