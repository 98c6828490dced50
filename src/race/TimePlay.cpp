#include "race/TimePlay.h"

#include "platform/net/Network.h"

namespace pr {

bool TimePlay::AdvancesClock() const { return Net(engine()).IsMasterClient(); }

void TimePlay::OnLobbyOver() {
  Room* room = Net(engine()).CurrentRoom();
  if (!room) return;
  room->SetMaxPlayers(room->playerCount());
  room->SetIsOpen(false);
  room->SetIsVisible(false);
}

void TimePlay::OnWriteTimer() { Log("masterClient ", Net(engine()).IsMasterClient()); }

void TimePlay::OnViewStream(ViewStream& stream) {
  if (stream.IsWriting()) {
    stream.SendNext(s);
    stream.SendNext(m);
    stream.SendNext(finLobby);
    return;
  }
  // Each value is kept as soon as it is read; a value of the wrong kind ends the read
  // there and the display waits for the next one.
  if (stream.ReceiveNext(s) && stream.ReceiveNext(m) && stream.ReceiveNext(finLobby)) WriteTimer(m, s);
}

}  // namespace pr
