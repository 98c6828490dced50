/*
 * Works out who owns a networked object and carries its components' stream values in and out.
 * Ownership is computed at each call from the stored actor or the room's current master, so a
 * scene view follows a master switch. WriteStream and ReadStream both take their components from
 * Hooks, and parts are paired by position alone, so both peers need the same stream components in
 * the same order. Awake registers the view with the engine's network, and OnDestroy takes it out
 * again.
 */
#include "platform/net/NetworkView.h"

#include "platform/net/Network.h"

namespace pr {

void NetworkView::Validate(const NetworkView& v, Validation& out) {
  if (v.viewID < 0) out.Fail("viewID", "must be 0 (given at load) or a positive id, got " + std::to_string(v.viewID));
  // 999999 passes; 1000000 is where actor 1's instantiated views begin, so a fixed scene id up
  // there could clash with one of them.
  if (v.viewID >= Network::kViewsPerActor)
    out.Fail("viewID", "a scene view id must be below " + std::to_string(Network::kViewsPerActor) + ", got " +
                           std::to_string(v.viewID));
}

int NetworkView::owner() const {
  if (ownerActor_ != 0) return ownerActor_;
  const Room* room = Net(engine()).CurrentRoom();
  return room ? room->masterClientId() : 0;
}

bool NetworkView::IsMine() const {
  const int o = owner();
  // Outside a room a scene view's owner is 0, and so is a local actor that has not joined; the
  // first test keeps the two from matching.
  return o != 0 && o == Net(engine()).LocalActorNumber();
}

const Player* NetworkView::ownerPlayer() const {
  const Room* room = Net(engine()).CurrentRoom();
  return room ? room->GetPlayer(owner()) : nullptr;
}

bool NetworkView::IsOwnerActive() const {
  const Player* p = ownerPlayer();
  return p && !p->isInactive;
}

const std::vector<ViewStreamHook*>& NetworkView::Hooks() const {
  const auto& components = gameObject().components();
  // The epoch tells a joined or removed component; one destroyed this frame stays listed
  // until the flush, so the cached ones are checked for that too.
  bool fresh = hookEpoch_ == gameObject().componentsEpoch();
  for (const Ref<Component>& c : hookComponents_) fresh = fresh && c && !c->IsDestroyed();
  if (fresh) return hooks_;
  hooks_.clear();
  hookComponents_.clear();
  for (const auto& c : components)
    if (!c->IsDestroyed())
      if (auto* h = dynamic_cast<ViewStreamHook*>(c.get())) {
        hooks_.push_back(h);
        hookComponents_.emplace_back(c.get());
      }
  hookEpoch_ = gameObject().componentsEpoch();
  return hooks_;
}

NetworkView::StreamParts NetworkView::WriteStream() {
  StreamParts parts;
  // A copy: a component's write may change the object's components.
  const std::vector<ViewStreamHook*> hooks = Hooks();
  for (ViewStreamHook* h : hooks) {
    ViewStream s = ViewStream::ForWriting();
    h->OnViewStream(s);
    // A hook that writes nothing still adds an empty part, which keeps the later parts in their
    // places.
    parts.push_back(s.TakeValues());
  }
  return parts;
}

bool NetworkView::ReadStream(const StreamParts& parts) {
  const std::vector<ViewStreamHook*> hooks = Hooks();
  // With 3 hooks and 2 parts the first two are read, then the mismatch is logged and false
  // returned.
  const std::size_t n = std::min(hooks.size(), parts.size());
  for (std::size_t i = 0; i < n; ++i) {
    ViewStream s = ViewStream::ForReading(parts[i]);
    hooks[i]->OnViewStream(s);
  }
  if (hooks.size() != parts.size()) {
    LogError("NetworkView on '", gameObject().Path(), "' (view ", viewID, "): stream has ", parts.size(),
             " part(s) for ", hooks.size(), " component(s)");
    return false;
  }
  return true;
}

void NetworkView::Awake() { Net(engine()).RegisterView(*this); }

void NetworkView::OnDestroy() {
  // The service may already be gone while the Engine shuts down.
  if (auto* s = engine().FindService<NetworkService>()) s->network().UnregisterView(*this);
}

}  // namespace pr
