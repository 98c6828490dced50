#pragma once
// Multiplayer support of a character: its pose (and whether it is alive) travels in the view
// stream of the character's network view, from the owner to every other peer. On a peer that
// does not own the character, the copy takes no local input and no gravity: it stands where
// the owner's stream puts it, so that the finish line, checkpoints and the alive counter of
// every peer see every character where its player has it.
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"
#include "platform/net/ViewStream.h"

namespace pr {

class NetworkCharacter : public Component, public ViewStreamHook {
 public:
  static constexpr std::string_view kTypeName = "NetworkCharacter";
  static void Reflect(TypeBuilder<NetworkCharacter>&) {}

  void Start() override;
  // Owner: position, rotation, alive. Others: place the copy there.
  void OnViewStream(ViewStream& stream) override;

  bool isRemoteCopy() const { return remote_; }

 private:
  // Switches a copy that another peer owns over to the stream, once.
  void FollowOwner();

  bool remote_ = false;
};

}  // namespace pr
