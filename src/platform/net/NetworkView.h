#pragma once
// Marks an object as shared with the room: it has an id that is the same on every peer,
// an owner (the peer that decides for it), remote calls by method name go through it
// (Net(e).Rpc), and the view stream of its components travels from the writer to the
// other peers.
#include <vector>

#include "platform/core/Arg.h"
#include "platform/core/Component.h"
#include "platform/net/ViewStream.h"

namespace pr {

struct Player;

class NetworkView : public Component {
 public:
  static constexpr std::string_view kTypeName = "NetworkView";
  static void Reflect(TypeBuilder<NetworkView>& t) { t.Field("viewID", &NetworkView::viewID); }
  static void Validate(const NetworkView& v, Validation& out);

  // A scene view may fix its id in content; 0 gets one when the view wakes. Instantiated
  // views always get a fresh id.
  int viewID = 0;

  // The owner's actor number: the creator of an instantiated object, the room's master for
  // an object of the scene.
  int owner() const;
  bool IsMine() const;
  const Player* ownerPlayer() const;  // nullptr when the owner is not in the room
  bool IsOwnerActive() const;
  bool IsRoomView() const { return ownerActor_ == 0; }
  int creatorActorNumber() const { return creatorActor_; }
  const Args& instantiationData() const { return data_; }

  // The view stream of this object's components (those implementing ViewStreamHook), one
  // part per component in component order.
  using StreamParts = std::vector<std::vector<StreamValue>>;
  StreamParts WriteStream();
  // Gives each component its own part, so one that stops early cannot shift the next.
  // False (and a logged error) when the parts do not match the components.
  bool ReadStream(const StreamParts& parts);

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class Network;
  // The object's stream components, worked out again only when its components change.
  const std::vector<ViewStreamHook*>& Hooks() const;

  int ownerActor_ = 0;    // 0: the room's (its master's)
  int creatorActor_ = 0;
  bool instantiated_ = false;
  bool registered_ = false;
  Args data_;
  Ref<SceneObject> createdRoot_;  // the object a networked instantiation made
  mutable std::vector<ViewStreamHook*> hooks_;
  mutable std::vector<Ref<Component>> hookComponents_;  // what `hooks_` was taken from
  mutable std::uint64_t hookEpoch_ = ~std::uint64_t{0};  // the object's components epoch then
};

}  // namespace pr
