#include "platform/net/LoopbackNetwork.h"

#include "platform/core/Engine.h"
#include "platform/net/NetworkView.h"

namespace pr {

LoopbackNetwork::LoopbackNetwork(Engine& engine, std::shared_ptr<LoopbackHub> hub)
    : Network(engine), hub_(std::move(hub)) {
  local().isLocal = true;
}

LoopbackNetwork::~LoopbackNetwork() {
  // The other peers see this one leave; what the hub still sends here is dropped with it.
  if (hub_) hub_->Disconnect(*this);
}

bool LoopbackNetwork::ReadyForRoom(const char* request) {
  const char* why = !connected_ ? "before connecting"
                    : joining_  ? "while another room request is under way"
                    : InRoom()  ? "while in a room (leave it first)"
                                : nullptr;
  if (!why) return true;
  engine().log().Error(LogText("network: ", request, " ", why));
  return false;
}

bool LoopbackNetwork::ConnectUsingSettings() {
  if (connected_) {
    engine().log().Warning("network: already connected");
    return false;
  }
  hub_->Connect(*this);
  return true;
}

void LoopbackNetwork::Disconnect() {
  if (connected_) hub_->Disconnect(*this);
}

bool LoopbackNetwork::JoinLobby() {
  if (!connected_) {
    engine().log().Error("network: joining the lobby before connecting");
    return false;
  }
  if (joining_ || InRoom()) {
    engine().log().Warning("network: the lobby is not joined while in a room or joining one");
    return false;
  }
  hub_->JoinLobby(*this);
  return true;
}

bool LoopbackNetwork::JoinRandomRoom() {
  if (!ReadyForRoom("joining a random room")) return false;
  joining_ = true;
  hub_->JoinRandom(*this);
  return true;
}

bool LoopbackNetwork::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (!ReadyForRoom("creating a room")) return false;
  joining_ = true;
  hub_->Create(*this, name, options);
  return true;
}

bool LoopbackNetwork::JoinRoom(const std::string& name) {
  if (!ReadyForRoom("joining a room")) return false;
  joining_ = true;
  hub_->Join(*this, name);
  return true;
}

bool LoopbackNetwork::JoinOrCreateRoom(const std::string& name, const RoomOptions& options) {
  if (name.empty()) {
    engine().log().Error("network: joining or creating a room needs a room name");
    return false;
  }
  if (!ReadyForRoom("joining or creating a room")) return false;
  joining_ = true;
  hub_->JoinOrCreate(*this, name, options);
  return true;
}

bool LoopbackNetwork::LeaveRoom() {
  if (!InRoom()) {
    engine().log().Error("network: leaving a room while in none");
    return false;
  }
  hub_->Leave(*this);
  return true;
}

void LoopbackNetwork::ChangeRoom(RoomField field, int value) {
  ApplyRoomChange(field, value);
  hub_->ChangeRoom(*this, field, value);
}

void LoopbackNetwork::LoadLevel(const std::string& sceneName) {
  engine().LoadScene(sceneName);
  loadingLevel_ = sceneName;
  if (IsMasterClient()) hub_->LoadLevel(*this, sceneName);
}

void LoopbackNetwork::LoadFromRoom(const std::string& level) {
  if (!automaticallySyncScene || level == engine().sceneName()) return;
  engine().LoadScene(level);
  loadingLevel_ = level;
}

// --- views --------------------------------------------------------------------------------------

bool LoopbackNetwork::Rpc(NetworkView& view, std::string_view method, RpcTarget target, Args args) {
  if (!InRoom()) {
    engine().log().Error(LogText("remote call '", method, "': not in a room"));
    return false;
  }
  if (view.IsDestroyed() || FindView(view.viewID) != &view) {
    engine().log().Error(LogText("remote call '", method, "': the view is not known to the room"));
    return false;
  }
  bool ok = true;
  const bool here = target == RpcTarget::All || target == RpcTarget::AllBuffered ||
                    (target == RpcTarget::MasterClient && IsMasterClient());
  if (here) ok = RunRpcHere(view, method, args);
  if (target != RpcTarget::MasterClient || !IsMasterClient())
    hub_->Rpc(*this, view.viewID, std::string(method), target, args);
  return ok;
}

void LoopbackNetwork::RunRemoteCall(int viewID, const std::string& method, const Args& args) {
  NetworkView* view = FindView(viewID);
  if (!view) {
    engine().log().Warning(LogText("remote call '", method, "' for view ", viewID, ": no such view here"));
    return;
  }
  RunRpcHere(*view, method, args);
}

SceneObject* LoopbackNetwork::Instantiate(const std::string& templateName, const Vec3& position,
                                          const Quat& rotation, int /*group*/, Args data) {
  if (!InRoom()) {
    engine().log().Error(LogText("cannot instantiate template '", templateName, "' for the room: not in a room"));
    return nullptr;
  }
  SceneObject* obj = InstantiateHere(templateName, position, rotation, LocalActorNumber(), data);
  if (!obj) return nullptr;
  LoopbackHub::Creation k{templateName, position, rotation, LocalActorNumber(), std::move(data), {}};
  for (NetworkView* v : ViewsOf(*obj)) k.viewIds.push_back(v->viewID);
  hub_->Created(*this, std::move(k));
  return obj;
}

void LoopbackNetwork::Destroy(SceneObject& obj) {
  const std::vector<NetworkView*> views = ViewsOf(obj);
  if (views.empty()) {
    engine().log().Error(LogText("network destroy of '", obj.Path(), "': it has no network view"));
    return;
  }
  if (InRoom() && !views.front()->IsMine()) {
    engine().log().Error(LogText("network destroy of '", obj.Path(), "': it belongs to actor ",
                                 views.front()->owner()));
    return;
  }
  std::vector<int> ids;
  for (NetworkView* v : views) ids.push_back(v->viewID);
  engine().Destroy(obj);
  hub_->Destroyed(*this, ids);
}

// --- frame steps --------------------------------------------------------------------------------

void LoopbackNetwork::NetworkIn() {
  Network::NetworkIn();
  // Only what was there when the step began; messages wait while a level loads, so that
  // what is created for the new level is not swept away by its load.
  std::size_t n = inbox_.size();
  while (LevelLoaded() && n-- > 0 && !inbox_.empty()) {
    Message m = std::move(inbox_.front());
    inbox_.pop_front();
    m(*this);
  }
}

bool LoopbackNetwork::LevelLoaded() {
  if (loadingLevel_.empty()) return true;
  if (engine().pendingScene() == loadingLevel_) return false;
  loadingLevel_.clear();  // loaded, or failed and logged
  return true;
}

void LoopbackNetwork::NetworkOut() {
  if (!InRoom() || sendRate <= 0 || !LevelLoaded()) return;
  if (engine().time() + 1e-6 < nextStreamAt_) return;
  nextStreamAt_ = engine().time() + 1.0 / sendRate;
  for (const auto& [id, ref] : views()) {
    NetworkView* view = ref.Get();
    if (!view || !view->IsMine() || !view->gameObject().activeInHierarchy()) continue;
    NetworkView::StreamParts parts = view->WriteStream();
    if (!parts.empty()) hub_->Stream(*this, id, parts);
  }
}

}  // namespace pr
