/*
 * Enters the fixed room with default options in a single call.
 */
#include "lobby/PruebaRoom.h"

#include "platform/net/Network.h"

namespace pr {

void PruebaRoom::OnEnter() { Net(engine()).JoinOrCreateRoom(kRoomName, RoomOptions{}); }

}  // namespace pr
