#include "platform/net/Network.h"

#include <algorithm>
#include <limits>

#include "platform/core/Component.h"
#include "platform/net/NetworkView.h"
#include "platform/net/OfflineNetwork.h"

namespace pr {

Network::Network(Engine& engine) : engine_(engine) {}
Network::~Network() = default;

bool Network::ReconnectAndRejoin() {
  engine_.log().Error("network: there is no room to go back to");
  return false;
}

void Network::SetNickName(std::string name) {
  local_.nickName = std::move(name);
  if (inRoom_)
    for (Player& p : room_.players_)
      if (p.actorNumber == local_.actorNumber) p.nickName = local_.nickName;
}

// --- callbacks ------------------------------------------------------------------------------

void Network::Post(Callback cb) { posted_.push_back(std::move(cb)); }

void Network::NetworkIn() { DeliverPosted(); }

void Network::DeliverPosted() {
  // What a callback posts in turn waits for the next frame, so a request answered at once
  // cannot loop within one.
  if (posted_.empty()) return;  // the usual frame: no deque made and freed
  std::deque<Callback> batch;
  batch.swap(posted_);
  for (Callback& cb : batch) DeliverCallback(cb);
}

void Network::DeliverCallback(const Callback& cb) {
  // Targets are taken before the call: one that a callback destroys or disables is
  // skipped, one that it creates waits for the next callback.
  std::vector<std::pair<Ref<Component>, NetworkCallbacks*>> targets;
  engine_.ForEachObject([&](SceneObject& o) {
    if (!o.activeInHierarchy() || o.IsDestroyed()) return;
    for (const auto& c : o.components())
      if (!c->IsDestroyed() && c->isActiveAndEnabled())
        if (auto* t = dynamic_cast<NetworkCallbacks*>(c.get())) targets.emplace_back(c.get(), t);
  });
  for (auto& [ref, target] : targets) {
    Component* c = ref.Get();
    if (c && c->isActiveAndEnabled()) cb(*target);
  }
}

// --- views ----------------------------------------------------------------------------------

NetworkView* Network::FindView(int viewID) const {
  auto it = views_.find(viewID);
  return it == views_.end() ? nullptr : it->second.Get();
}

int Network::NextSceneViewId() {
  while (FindView(nextSceneView_)) ++nextSceneView_;
  return nextSceneView_++;
}

int Network::NextInstantiatedViewId(int actor) {
  if (actor <= 0 || actor >= std::numeric_limits<int>::max() / kViewsPerActor) return 0;
  int& n = nextActorView_[actor];
  const int base = actor * kViewsPerActor;
  // Wraps within the actor's range and skips ids still alive.
  for (int tries = 0; tries < kViewsPerActor; ++tries) {
    n = n % (kViewsPerActor - 1) + 1;
    if (!FindView(base + n)) return base + n;
  }
  return 0;
}

void Network::RegisterView(NetworkView& view) {
  if (view.registered_) return;
  int id = view.viewID;
  NetworkView* holder = id > 0 ? FindView(id) : nullptr;
  if (holder)
    engine_.log().Error(LogText("NetworkView on '", view.gameObject().Path(), "': view id ", id,
                                " is already used by '", holder->gameObject().Path(), "'"));
  if (view.instantiated_) {
    // The creator's id when a peer copies a creation, else a fresh one.
    if (id <= 0 || holder) id = NextInstantiatedViewId(view.creatorActor_);
  } else if (id <= 0 || id >= kViewsPerActor || holder) {
    id = NextSceneViewId();
  }
  if (id == 0) {
    engine_.log().Error(LogText("NetworkView on '", view.gameObject().Path(), "': no view id left"));
    return;
  }
  view.viewID = id;
  view.registered_ = true;
  views_[id] = Ref<NetworkView>(view);
}

void Network::UnregisterView(NetworkView& view) {
  if (!view.registered_) return;
  auto it = views_.find(view.viewID);
  if (it != views_.end() && (it->second.Get() == &view || !it->second)) views_.erase(it);
  view.registered_ = false;
}

void Network::SceneLoaded() {
  engine_.ForEachObject([&](SceneObject& o) {
    if (o.IsDestroyed()) return;
    for (NetworkView* v : o.GetComponents<NetworkView>()) RegisterView(*v);
  });
}

void Network::AdoptViews(Network& from) {
  for (auto& [id, v] : from.views_) views_[id] = v;
  from.views_.clear();
  nextSceneView_ = std::max(nextSceneView_, from.nextSceneView_);
}

bool Network::RunRpcHere(NetworkView& view, std::string_view method, std::span<const Arg> args, int sender) {
  if (view.IsDestroyed()) {
    engine_.log().Error(LogText("remote call '", method, "': the view is destroyed"));
    return false;
  }
  // Targets first: a call may add or remove components of the object. The view speaks for
  // its object and the children below it that have no view of their own (a rig's name label).
  std::vector<Ref<Component>> targets;
  bool closed = false;  // the method exists but is not open to remote calls
  bool notOwner = false;  // the method is its owner's and the sender is not
  std::vector<SceneObject*> stack{&view.gameObject()};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (o != &view.gameObject() && o->GetComponent<NetworkView>()) continue;
    for (const auto& c : o->components()) {
      if (c->IsDestroyed()) continue;
      const MethodInfo* m = c->type().FindMethod(method);
      // Out of a room every view is this device's own.
      if (m && m->remote && m->ownerOnly && InRoom() && sender != view.owner())
        notOwner = true;
      else if (m && m->remote)
        targets.emplace_back(c.get());
      else if (m)
        closed = true;
    }
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(it->get());
  }
  if (notOwner) {
    // Somebody else's character is not ours to change; the rest of the call still runs.
    engine_.log().Warning(LogText("remote call '", method, "' on view ", view.viewID, " from actor ", sender,
                                  ": only the view's owner (actor ", view.owner(), ") may make it; ignored"));
    if (targets.empty()) return false;
  }
  if (targets.empty()) {
    engine_.log().Error(LogText("remote call '", method, "' on '", view.gameObject().Path(), "' (view ",
                                view.viewID, "): ",
                                closed ? "the method is not open to remote calls" : "no component has a method '",
                                closed ? "" : std::string(method), closed ? "" : "'"));
    return false;
  }
  // A call that sends itself to all would recurse here without end.
  if (rpcDepth_ >= kMaxRpcDepth) {
    engine_.log().Error(LogText("remote call '", method, "' on '", view.gameObject().Path(), "': calls nest ",
                                kMaxRpcDepth, " deep; dropped"));
    return false;
  }
  ++rpcDepth_;
  const int outerSender = rpcSender_;
  rpcSender_ = sender;
  bool ok = true;
  for (auto& r : targets)
    if (Component* c = r.Get()) ok = engine_.Call(*c, method, args) && ok;
  rpcSender_ = outerSender;
  --rpcDepth_;
  return ok;
}

std::vector<NetworkView*> Network::ViewsOf(SceneObject& root) {
  std::vector<NetworkView*> out;
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    for (NetworkView* v : o->GetComponents<NetworkView>()) out.push_back(v);
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

SceneObject* Network::InstantiateHere(const std::string& templateName, const Vec3& position, const Quat& rotation,
                                      int ownerActor, Args data, const std::vector<int>* viewIds) {
  SceneObject* obj = nullptr;
  {
    // Owner, data and ids are in place before the new views wake and register.
    Engine::BuildScope scope(engine_);
    obj = engine_.Instantiate(templateName, position, rotation);
    if (obj) {
      const std::vector<NetworkView*> views = ViewsOf(*obj);
      if (viewIds && viewIds->size() != views.size())
        engine_.log().Error(LogText("instantiating '", templateName, "': ", viewIds->size(), " view id(s) for ",
                                    views.size(), " view(s); the rest get fresh ids"));
      for (std::size_t i = 0; i < views.size(); ++i) {
        NetworkView* v = views[i];
        v->instantiated_ = true;
        v->ownerActor_ = ownerActor;
        v->creatorActor_ = ownerActor;
        v->data_ = data;
        v->createdRoot_ = obj;
        // Ids are given now, not when the views wake, so that an inactive part of the
        // template has its id too when the creation is sent.
        v->viewID = viewIds && i < viewIds->size() ? (*viewIds)[i] : NextInstantiatedViewId(ownerActor);
        // At once, not when it wakes: a part that starts inactive is reachable too.
        RegisterView(*v);
      }
    }
  }
  return obj;
}

// --- rooms ------------------------------------------------------------------------------------

void Network::EnterRoom(std::string name, const RoomOptions& options, std::vector<Player> players, int masterActor) {
  room_ = Room{};
  room_.net_ = this;
  room_.name_ = std::move(name);
  room_.maxPlayers_ = options.maxPlayers;
  room_.isOpen_ = options.isOpen;
  room_.isVisible_ = options.isVisible;
  room_.bots_ = options.bots;
  room_.players_ = std::move(players);
  room_.masterActor_ = masterActor;
  inRoom_ = true;
}

void Network::AddRoomPlayer(const Player& p) {
  RemoveRoomPlayer(p.actorNumber);
  room_.players_.push_back(p);
}

void Network::RemoveRoomPlayer(int actorNumber) {
  std::erase_if(room_.players_, [&](const Player& p) { return p.actorNumber == actorNumber; });
}

void Network::SetPlayerInactive(int actorNumber, bool inactive) {
  for (Player& p : room_.players_)
    if (p.actorNumber == actorNumber) p.isInactive = inactive;
}

void Network::DestroyInstantiatedBy(int actorNumber) {
  std::vector<SceneObject*> roots;
  for (const auto& [id, ref] : views_) {
    NetworkView* v = ref.Get();
    if (!v || !v->instantiated_ || (actorNumber != 0 && v->ownerActor_ != actorNumber)) continue;
    if (SceneObject* root = v->createdRoot_.Get())
      if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  for (SceneObject* root : roots) DestroyAndForget(*root);
}

void Network::DestroyViewObject(int viewID) {
  NetworkView* v = FindView(viewID);
  if (!v) return;
  SceneObject* root = v->createdRoot_.Get();
  DestroyAndForget(root ? *root : v->gameObject());
}

void Network::DestroyAndForget(SceneObject& obj) {
  engine_.Destroy(obj);
  // Its ids are free at once, not at the end of the frame: a creation that arrives in the
  // same step under the same ids (a rejoin's snapshot) must not find them taken.
  for (NetworkView* v : ViewsOf(obj)) UnregisterView(*v);
}

void Network::ClearRoom() {
  room_ = Room{};
  inRoom_ = false;
}

void Network::ApplyRoomChange(RoomField field, int value) {
  switch (field) {
    case RoomField::MaxPlayers: room_.maxPlayers_ = value; break;
    case RoomField::IsOpen: room_.isOpen_ = value != 0; break;
    case RoomField::IsVisible: room_.isVisible_ = value != 0; break;
  }
}

// --- the service ------------------------------------------------------------------------------

NetworkService::NetworkService(Engine& engine) : net_(std::make_unique<OfflineNetwork>(engine)) {}
NetworkService::~NetworkService() = default;

void NetworkService::Use(std::unique_ptr<Network> net) {
  if (!net) return;
  net->AdoptViews(*net_);
  net_ = std::move(net);
}

Network& Net(Engine& engine) { return engine.Service<NetworkService>().network(); }

void UseNetwork(Engine& engine, std::unique_ptr<Network> net) { engine.Service<NetworkService>().Use(std::move(net)); }

}  // namespace pr
