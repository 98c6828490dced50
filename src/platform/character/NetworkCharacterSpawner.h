#pragma once
// Multiplayer support of the character package, placed in an online course scene: each peer
// creates its own player character as a networked object, owned by it, from the template
// `playerTemplate`, as soon as the course has loaded and the peer is in a room (a peer that
// joins late does so when it has loaded the room's course). The rigs wait at the spawner's
// position, one `spacing` apart along x by actor number.
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"
#include "platform/net/NetworkCallbacks.h"

namespace pr {

class NetworkCharacterSpawner : public Component, public NetworkCallbacks {
 public:
  static constexpr std::string_view kTypeName = "NetworkCharacterSpawner";
  static void Reflect(TypeBuilder<NetworkCharacterSpawner>& t) {
    t.Field("playerTemplate", &NetworkCharacterSpawner::playerTemplate)
        .Field("spacing", &NetworkCharacterSpawner::spacing);
  }
  static void Validate(const NetworkCharacterSpawner& c, Validation& v);

  std::string playerTemplate;
  float spacing = 2.0f;

  void Start() override;
  void OnJoinedRoom() override;

  SceneObject* spawned() const { return spawned_.Get(); }

 private:
  void Spawn();

  bool started_ = false;
  bool done_ = false;
  Ref<SceneObject> spawned_;
};

}  // namespace pr
