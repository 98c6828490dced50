#pragma once
// Multiplayer support of a character: its pose (and whether it is alive) travels in the view
// stream of the character's network view, from the owner to every other peer. On a peer that
// does not own the character, the copy takes no local input and no gravity: it stands where
// the owner's stream puts it, so that the finish line, checkpoints and the alive counter of
// every peer see every character where its player has it. Between two stream values the copy
// glides from the last pose to the newest over one send interval; a jump (a respawn, the drop
// from the plane) is taken at once.
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"
#include "platform/net/ViewStream.h"

namespace pr {

class NetworkCharacter : public Component, public ViewStreamHook {
 public:
  static constexpr std::string_view kTypeName = "NetworkCharacter";
  static void Reflect(TypeBuilder<NetworkCharacter>&) {}

  static constexpr float kSnapDistance = 4.0f;  // farther than this is a jump, not a glide

  void Start() override;
  void Update() override;
  // Owner: position, rotation, alive. Others: place the copy there.
  void OnViewStream(ViewStream& stream) override;

  bool isRemoteCopy() const { return remote_; }
  // Switches a copy that another peer owns over to the stream, once.
  void FollowOwner();
  // This peer now decides for the character (a scene character whose master changed): it
  // goes on under local control from where the stream last put it.
  void TakeOver();

 private:

  void Place(const Vec3& position, const Quat& rotation);
  void KeepAlive();

  bool remote_ = false;
  float gravity_ = 0.0f;  // the character's own, kept while the stream moves it
  bool alive_ = true;  // as the owner last said
  bool gliding_ = false;
  float glide_ = 1.0f;  // share of the way from `from` to `to` done
  Vec3 fromPosition_{0.0f}, toPosition_{0.0f};
  Quat fromRotation_ = QuatIdentity(), toRotation_ = QuatIdentity();
};

}  // namespace pr
