/*
 * Finds players by number and passes room setting changes on to the network. The setters leave the
 * fields as they are: without a network, or when the value is already in force, they do nothing.
 */
#include "platform/net/Room.h"

#include "platform/core/Engine.h"
#include "platform/net/Network.h"

namespace pr {

const Player* Room::GetPlayer(int actorNumber) const {
  for (const Player& p : players_)
    if (p.actorNumber == actorNumber) return &p;
  return nullptr;
}

void Room::SetMaxPlayers(int maxPlayers) {
  if (!net_ || maxPlayers == maxPlayers_) return;
  // 255 is the most that the uint8_t maxPlayers of RoomOptions can hold.
  if (maxPlayers < 0 || maxPlayers > 255) {
    net_->engine().log().Error(LogText("room '", name_, "': a maximum of ", maxPlayers,
                                       " players is out of range (0 to 255)"));
    return;
  }
  net_->ChangeRoom(Network::RoomField::MaxPlayers, maxPlayers);
}

void Room::SetIsOpen(bool open) {
  if (net_ && open != isOpen_) net_->ChangeRoom(Network::RoomField::IsOpen, open ? 1 : 0);
}

void Room::SetIsVisible(bool visible) {
  if (net_ && visible != isVisible_) net_->ChangeRoom(Network::RoomField::IsVisible, visible ? 1 : 0);
}

}  // namespace pr
