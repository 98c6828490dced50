#include "lobby/SelecCharacterInGame.h"

#include "frontend/CharacterSelection.h"
#include "platform/net/Network.h"

namespace pr {

void SelecCharacterInGame::Validate(const SelecCharacterInGame& c, Validation& v) {
  if (!c.player) v.Fail("player", "is not set");
  if (c.Characters.empty()) v.Fail("Characters", "is empty; no skin can be worn");
  for (std::size_t i = 0; i < c.Characters.size(); ++i)
    if (!c.Characters[i]) v.Fail("Characters", "entry " + std::to_string(i) + " is not set");
}

void SelecCharacterInGame::Send() {
  const std::int32_t n = CharacterSelection::NumCharacter(engine());
  if (!player) return;
  Args args;
  args.emplace_back(static_cast<int>(n));
  // Tried once per value: a send the service refuses is logged there, not again every frame.
  Net(engine()).Rpc(*player, "ChangeCaracter", RpcTarget::AllBuffered, std::move(args));
  sent_ = true;
  sentValue_ = n;
}

void SelecCharacterInGame::MetodoRPC() {
  Send();
  Log("seve alguna cosa ?", CharacterSelection::NumCharacter(engine()));
}

void SelecCharacterInGame::OnJoinedRoom() {
  if (Mine()) MetodoRPC();
}

// A new peer gets the buffered call anyway; sending again keeps the newest in the buffer.
void SelecCharacterInGame::OnPlayerEnteredRoom(const Player&) { sent_ = false; }

void SelecCharacterInGame::Update() {
  const std::int32_t n = CharacterSelection::NumCharacter(engine());
  Log(characterSelet, "/////////////////", n);
  // Only a changed choice goes out: the room keeps every buffered call for late joiners.
  if (Mine() && (!sent_ || sentValue_ != n)) Send();
}

void SelecCharacterInGame::ChangeCaracter(std::int32_t i) {
  if (i < 0 || static_cast<std::size_t>(i) >= Characters.size() || !Characters[static_cast<std::size_t>(i)]) {
    LogError("SelecCharacterInGame on '", gameObject().name(), "': character ", i, " is not one of the ",
             Characters.size(), " skins; ignored");
    return;
  }
  Characters[static_cast<std::size_t>(i)]->SetActive(true);
}

}  // namespace pr
