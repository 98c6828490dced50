#include "lobby/NombreCamara.h"

#include <vector>

#include "match/ProfileKeys.h"
#include "platform/net/Network.h"
#include "platform/store/Prefs.h"

namespace pr {

void NombreCamara::Validate(const NombreCamara& c, Validation& v) {
  if (!c.pv) v.Fail("pv", "is not set");
  if (!c.nombreText)
    v.Fail("nombreText", "is not set");
  else if (!c.nombreText->GetComponent<TextMesh>())
    v.Fail("nombreText", "has no TextMesh");
}

std::string NombreCamara::OwnName() const { return engine().prefs().GetString(kKeyNamePlayer); }

void NombreCamara::Show(const std::string& name) {
  if (TextMesh* label = nombreText ? nombreText->GetComponent<TextMesh>() : nullptr) label->text = name;
}

std::string NombreCamara::RoomName() const {
  const Player* owner = pv ? pv->ownerPlayer() : nullptr;
  return owner ? owner->nickName : std::string();
}

void NombreCamara::Start() {
  camPrincipal = Camera::Main(engine());
  if (const std::string known = RoomName(); !known.empty())
    Show(known);
  else if (Mine())
    Show(OwnName());
}

void NombreCamara::Update() {
  if (camPrincipal) transform().SetRotation(camPrincipal->transform().rotation());
  if (!Mine() || sent_) return;
  const std::string name = OwnName();  // read when a send is due, not from the store every frame
  Args args;
  args.emplace_back(name);
  // Tried once per name: a send the service refuses is logged there, not again every frame.
  Net(engine()).Rpc(*pv, "cambiarNombreRPC", RpcTarget::AllBuffered, std::move(args));
  sent_ = true;
}

void NombreCamara::cambiarNombreRPC(std::string nombre) {
  // The room's name for the player wins over what its device says: a signed-in server's is
  // the ticket's, which a client cannot change.
  const std::string known = RoomName();
  Show(known.empty() ? nombre : known);
}

void NombreCamara::OnPlayerEnteredRoom(const Player& newPlayer) {
  if (Mine()) sent_ = false;
  Log("hola ");
  std::vector<SceneObject*> players = engine().FindObjectsWithTag("Player");
  Log("player recien unidos ", static_cast<int>(players.size()));
  for (SceneObject* o : players) {
    const NetworkView* view = o->GetComponent<NetworkView>();
    if (!view) continue;  // a character's collider carries the tag too
    if (view->owner() == newPlayer.actorNumber) o->SetActive(true);
    Log(view->IsOwnerActive(), "esta activo el owner");
    Log(view->isActiveAndEnabled(), "esta activo");
    Log(o->activeInHierarchy());
  }
}

}  // namespace pr
