/*
 * Hands the lobby's component classes to the type registry in one call; a new lobby component has
 * to be added to this list to be registered along with the others.
 */
#include "lobby/LobbyTypes.h"

#include "lobby/ListinRooms.h"
#include "lobby/MenuManager.h"
#include "lobby/MenuRoomListings.h"
#include "lobby/MostrarPlayer.h"
#include "lobby/NombreCamara.h"
#include "lobby/NombrePersonaje.h"
#include "lobby/PruebaRoom.h"
#include "lobby/SalirDeSala.h"
#include "lobby/SelecCharacterInGame.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterLobbyTypes(TypeRegistry& r) {
  r.Add<MenuManager>().Add<MenuRoomListings>().Add<ListinRooms>().Add<PruebaRoom>();
  r.Add<SelecCharacterInGame>();
  r.Add<NombreCamara>();
  r.Add<NombrePersonaje>();
  r.Add<MostrarPlayer>();
  r.Add<SalirDeSala>();
}

}  // namespace pr
