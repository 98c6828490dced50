#pragma once
// On each player's networked rig: the owner tells every peer which character (skin) it chose,
// by the buffered remote call "ChangeCaracter", so every copy of the rig, on late joiners too,
// wears it. The call goes again only when the choice changes or a player enters the room.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/net/NetworkCallbacks.h"
#include "platform/net/NetworkView.h"

namespace pr {

class SelecCharacterInGame : public Component, public NetworkCallbacks {
 public:
  static constexpr std::string_view kTypeName = "SelecCharacterInGame";
  static void Reflect(TypeBuilder<SelecCharacterInGame>& t) {
    t.Field("characterSelet", &SelecCharacterInGame::characterSelet)
        .Field("Characters", &SelecCharacterInGame::Characters)
        .Field("player", &SelecCharacterInGame::player)
        .Method("MetodoRPC", &SelecCharacterInGame::MetodoRPC)
        .OwnerMethod("ChangeCaracter", &SelecCharacterInGame::ChangeCaracter);
  }
  static void Validate(const SelecCharacterInGame& c, Validation& v);

  std::int32_t characterSelet = 0;           // only shown in the log line
  std::vector<Ref<SceneObject>> Characters;  // the rig's skins, by character index
  Ref<NetworkView> player;                   // the rig's view

  void Update() override;
  void OnJoinedRoom() override;
  void OnPlayerEnteredRoom(const Player& newPlayer) override;

  // Sends the choice to every peer, buffered, and logs it.
  void MetodoRPC();
  // Remote: wear character `i`.
  void ChangeCaracter(std::int32_t i);

 private:
  bool Mine() const { return player && player->IsMine(); }
  void Send();

  bool sent_ = false;
  std::int32_t sentValue_ = 0;
};

}  // namespace pr
