#include "platform/character/NetworkCharacterSpawner.h"

#include <algorithm>

#include "platform/net/Network.h"

namespace pr {

void NetworkCharacterSpawner::Validate(const NetworkCharacterSpawner& c, Validation& v) {
  if (c.playerTemplate.empty()) v.Fail("playerTemplate", "is empty; no player character would be created");
  // Made for the whole room: the room refuses an object without a view.
  else v.NeedTemplate("playerTemplate", c.playerTemplate, "NetworkView");
}

void NetworkCharacterSpawner::Start() {
  started_ = true;
  if (Net(engine()).InRoom()) Spawn();
}

// The course was loaded before this peer was in a room.
void NetworkCharacterSpawner::OnJoinedRoom() {
  if (started_) Spawn();
}

void NetworkCharacterSpawner::Spawn() {
  if (done_) return;
  // Set before the attempt, so a failed creation is logged once and not tried again.
  done_ = true;
  Network& net = Net(engine());
  // Actor 1 takes seat 0; actor 3 with a spacing of 2 stands 4 units along x. A number below 1
  // also takes seat 0.
  const int seat = std::max(0, net.LocalActorNumber() - 1);
  const Vec3 at = transform().position() + Vec3(spacing * static_cast<float>(seat), 0.0f, 0.0f);
  spawned_ = net.Instantiate(playerTemplate, at, transform().rotation());
  if (!spawned_)
    LogError("NetworkCharacterSpawner on '", gameObject().name(), "': the player character '", playerTemplate,
             "' could not be created");
}

}  // namespace pr
