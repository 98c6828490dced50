#include "lobby/SalirDeSala.h"

#include "platform/net/Network.h"

namespace pr {

void SalirDeSala::Salir() {
  Network& net = Net(engine());
  // Out of the room first: the home scene belongs to no room.
  if (net.InRoom()) net.LeaveRoom();
  engine().LoadScene(kHome);
}

}  // namespace pr
