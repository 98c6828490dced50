/*
 * Keeps a networked character in step with its owner. On the owning peer OnViewStream writes
 * position, rotation and the alive flag; elsewhere it reads them, calls FollowOwner to cut local
 * input and gravity, and sets up a glide that Update carries out through Place. Place goes through
 * Locomotion, which revives a dead character, so KeepAlive follows the placements made from the
 * stream. TakeOver undoes FollowOwner.
 */
#include "platform/character/NetworkCharacter.h"

#include <algorithm>

#include "platform/character/Health.h"
#include "platform/character/JoystickInput.h"
#include "platform/character/Locomotion.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"

namespace pr {

void NetworkCharacter::Start() {
  const NetworkView* view = gameObject().GetComponent<NetworkView>();
  if (!view) return LogError("NetworkCharacter on '", gameObject().name(), "': no NetworkView; the pose is not shared");
  if (!view->IsMine()) FollowOwner();
}

void NetworkCharacter::FollowOwner() {
  // Called again for each value read from the stream: without this return a second pass would save
  // the already zeroed gravity, and TakeOver would restore 0.
  if (remote_) return;
  remote_ = true;
  // The device's input drives only its own character.
  for (JoystickInput* j : gameObject().GetComponents<JoystickInput>()) j->SetEnabled(false);
  if (Locomotion* l = gameObject().GetComponent<Locomotion>()) {
    l->SetInput(Vec3(0.0f));
    gravity_ = l->gravity;
    l->gravity = 0.0f;  // between two stream values the copy stays put
  }
}

void NetworkCharacter::TakeOver() {
  if (!remote_) return;
  remote_ = false;
  gliding_ = false;
  glide_ = 1.0f;
  if (Locomotion* l = gameObject().GetComponent<Locomotion>()) {
    l->gravity = gravity_;
    l->SetPositionAndRotation(transform().position(), transform().rotation());  // starts its motion afresh
  }
  for (JoystickInput* j : gameObject().GetComponents<JoystickInput>()) j->SetEnabled(true);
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
  if (!stream.ReceiveNext(position) || !stream.ReceiveNext(rotation)) return;
  // The first value finds gliding_ false and is taken at once, wherever the copy stood.
  if (!gliding_ || glm::distance(position, transform().position()) > kSnapDistance) {
    gliding_ = false;
    glide_ = 1.0f;
    Place(position, rotation);
  } else {
    glide_ = 0.0f;
  }
  // The glide starts where the copy stands now, not at the last target, so a value arriving
  // mid-glide causes no jump.
  fromPosition_ = transform().position();
  fromRotation_ = transform().rotation();
  toPosition_ = position;
  toRotation_ = rotation;
  gliding_ = true;
  bool alive = true;
  if (stream.ReceiveNext(alive)) alive_ = alive;
  KeepAlive();
}

// A placement revives; the copy stays dead while its owner says so.
void NetworkCharacter::KeepAlive() {
  if (Health* h = gameObject().GetComponent<Health>(); h && !alive_ && h->IsAlive()) h->Kill();
}

void NetworkCharacter::Update() {
  if (!remote_ || !gliding_ || glide_ >= 1.0f) return;
  const int rate = Net(engine()).sendRate;
  // At a sendRate of 10 and frames of 0.025 s the share grows by 0.25, so the glide takes four
  // frames.
  glide_ = rate > 0 ? std::min(1.0f, glide_ + engine().deltaTime() * static_cast<float>(rate)) : 1.0f;
  Place(glm::mix(fromPosition_, toPosition_, glide_), glm::slerp(fromRotation_, toRotation_, glide_));
  KeepAlive();
}

void NetworkCharacter::Place(const Vec3& position, const Quat& rotation) {
  if (Locomotion* l = gameObject().GetComponent<Locomotion>())
    l->SetPositionAndRotation(position, rotation);
  else
    transform().SetPositionAndRotation(position, rotation);
}

}  // namespace pr
