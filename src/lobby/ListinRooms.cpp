#include "lobby/ListinRooms.h"

#include "platform/net/Network.h"

namespace pr {

void ListinRooms::SetRoomInfo(const RoomInfo& info) {
  cacheinfo = info;
  roomInfo = info;
  if (_text) _text->text = info.name;
  Log(info.name);
}

void ListinRooms::Joinroom_act() {
  // The counts are the ones the list reported when this entry was made.
  if (cacheinfo.playerCount < static_cast<int>(cacheinfo.maxPlayers)) Net(engine()).JoinRoom(cacheinfo.name);
}

}  // namespace pr
