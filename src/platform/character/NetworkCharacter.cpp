#include "platform/character/NetworkCharacter.h"

#include "platform/character/Health.h"
#include "platform/character/JoystickInput.h"
#include "platform/character/Locomotion.h"
#include "platform/net/NetworkView.h"

namespace pr {

void NetworkCharacter::Start() {
  const NetworkView* view = gameObject().GetComponent<NetworkView>();
  if (!view) return LogError("NetworkCharacter on '", gameObject().name(), "': no NetworkView; the pose is not shared");
  if (!view->IsMine()) FollowOwner();
}

void NetworkCharacter::FollowOwner() {
  if (remote_) return;
  remote_ = true;
  // The device's input drives only its own character.
  for (JoystickInput* j : gameObject().GetComponents<JoystickInput>()) j->SetEnabled(false);
  if (Locomotion* l = gameObject().GetComponent<Locomotion>()) {
    l->SetInput(Vec3(0.0f));
    l->gravity = 0.0f;  // between two stream values the copy stays put
  }
}

void NetworkCharacter::OnViewStream(ViewStream& stream) {
  if (stream.IsWriting()) {
    stream.SendNext(transform().position());
    stream.SendNext(transform().rotation());
    const Health* h = gameObject().GetComponent<Health>();
    stream.SendNext(!h || h->IsAlive());
    return;
  }
  FollowOwner();
  Vec3 position;
  Quat rotation;
  bool alive = true;
  if (!stream.ReceiveNext(position) || !stream.ReceiveNext(rotation)) return;
  if (Locomotion* l = gameObject().GetComponent<Locomotion>())
    l->SetPositionAndRotation(position, rotation);
  else
    transform().SetPositionAndRotation(position, rotation);
  // After the placement, which revives: the copy is dead when its owner says so.
  if (stream.ReceiveNext(alive))
    if (Health* h = gameObject().GetComponent<Health>(); h && !alive && h->IsAlive()) h->Kill();
}

}  // namespace pr
