#pragma once
// On the name label ("nombre") of each player's networked rig: shows the name of the rig's
// player, faces the main camera every frame, and logs the rigs present when a player enters.
// The owner sends its name with the buffered remote call "cambiarNombreRPC", so the label
// of every copy, on late joiners too, names that rig's own player; it sends again only when
// a player enters the room. Where the room knows the player by a name (its nick name, the
// ticket's on a signed-in server), the label shows that one whatever the call says.
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/net/NetworkCallbacks.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/Widgets.h"

namespace pr {

class NombreCamara : public Component, public NetworkCallbacks {
 public:
  static constexpr std::string_view kTypeName = "NombreCamara";
  static void Reflect(TypeBuilder<NombreCamara>& t) {
    t.Field("nombreText", &NombreCamara::nombreText)
        .Field("camPrincipal", &NombreCamara::camPrincipal)
        .Field("pv", &NombreCamara::pv)
        .OwnerMethod("cambiarNombreRPC", &NombreCamara::cambiarNombreRPC);
  }
  static void Validate(const NombreCamara& c, Validation& v);

  Ref<SceneObject> nombreText;  // carries the TextMesh
  Ref<Camera> camPrincipal;     // taken before the first frame
  Ref<NetworkView> pv;          // the rig's view

  void Start() override;
  void Update() override;
  void OnPlayerEnteredRoom(const Player& newPlayer) override;

  // Remote: the rig's player is called `nombre`.
  void cambiarNombreRPC(std::string nombre);

 private:
  bool Mine() const { return pv && pv->IsMine(); }
  // This peer's own name, for its own rig.
  std::string OwnName() const;
  // The rig's player's name in the room's player list; empty when it has none.
  std::string RoomName() const;
  void Show(const std::string& name);

  bool sent_ = false;  // the name went out since the rig came up or a player entered
};

}  // namespace pr
