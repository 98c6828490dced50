/*
 * Keeps a set number of coins shown on randomly drawn slots. OnEnable lists the slots and hides
 * their coins, and Start makes the first draw on the master. After a pickup, desactivarMonedas
 * frees the slot and raises cargarDatos_, which FixedUpdate answers with a new draw. Slot numbers
 * are indexes into posicionMoneda and are stored in monedasActivas_ and on the coins, so the list
 * must not be reordered once coins are shown.
 */
#include "hazards/ManagerMonedas.h"

#include <algorithm>

#include "hazards/ObtenerMonedas.h"
#include "platform/net/Network.h"

namespace pr {

void ManagerMonedas::Validate(const ManagerMonedas& c, Validation& v) {
  if (!c.monedaContenedor) return v.Fail("monedaContenedor", "is not set");
  const Transform& box = c.monedaContenedor->transform();
  for (std::size_t i = 0; i < box.childCount(); ++i) {
    const Transform* coin = box.GetChild(i)->GetChild(0);
    if (!coin)
      v.Fail("monedaContenedor", "slot " + std::to_string(i) + " has no coin (child 0)");
    else if (!coin->gameObject().GetComponent<ObtenerMonedas>())
      v.Fail("monedaContenedor", "the coin of slot " + std::to_string(i) + " has no ObtenerMonedas");
  }
  // Five children plus two listed slots can carry up to 7 coins. Clamping at 0 keeps a negative
  // count from turning into a huge unsigned number.
  if (box.childCount() + c.posicionMoneda.size() < static_cast<std::size_t>(std::max(0, c.CanMonedasPartida)))
    v.Fail("CanMonedasPartida", "is " + std::to_string(c.CanMonedasPartida) + " but there are only " +
                                    std::to_string(box.childCount() + c.posicionMoneda.size()) + " coin slots");
}

void ManagerMonedas::OnEnable() {
  if (slotsTaken_) return;  // a re-enable must not list the slots twice
  slotsTaken_ = true;
  if (!monedaContenedor) return LogError("ManagerMonedas on '", gameObject().name(), "': monedaContenedor is not set");
  const Transform& box = monedaContenedor->transform();
  // Container slots go after those already listed, which therefore keep the lowest numbers.
  for (std::size_t i = 0; i < box.childCount(); ++i) posicionMoneda.emplace_back(box.GetChild(i));
  for (std::size_t i = 0; i < posicionMoneda.size(); ++i)
    if (SceneObject* coin = CoinAt(i)) coin->SetActive(false);
}

void ManagerMonedas::Start() {
  if (Net(engine()).IsMasterClient()) activarMonedas();
}

void ManagerMonedas::FixedUpdate() {
  // On a peer that is not the master the flag stays raised, so the refill happens if that peer
  // becomes master later.
  if (cargarDatos_ && Net(engine()).IsMasterClient()) {
    activarMonedas();
    cargarDatos_ = false;
  }
}

SceneObject* ManagerMonedas::CoinAt(std::size_t slot) const {
  if (slot >= posicionMoneda.size() || !posicionMoneda[slot]) return nullptr;
  const Transform* coin = posicionMoneda[slot]->GetChild(0);
  return coin ? &coin->gameObject() : nullptr;
}

bool ManagerMonedas::IsShown(int slot) const {
  return std::find(monedasActivas_.begin(), monedasActivas_.end(), slot) != monedasActivas_.end();
}

void ManagerMonedas::activarMonedas() {
  const int slots = static_cast<int>(posicionMoneda.size());
  std::vector<int> free;
  for (int s = 0; s < slots; ++s)
    if (!IsShown(s) && CoinAt(static_cast<std::size_t>(s))) free.push_back(s);
  // With 7 wanted and 5 shown, k is 2. It is negative when more are shown than wanted, and then
  // nothing is drawn.
  int k = CanMonedasPartida - static_cast<int>(monedasActivas_.size());
  // Fewer free slots than coins wanted: the draw below could never finish, so every free
  // slot shows a coin instead.
  if (k > static_cast<int>(free.size())) {
    // The message appears once per component, but k is capped on every call.
    if (!shortReported_)
      LogError("ManagerMonedas on '", gameObject().name(), "': ", CanMonedasPartida, " coins wanted but only ",
               static_cast<int>(free.size() + monedasActivas_.size()), " slots can show one; a coin on every slot");
    shortReported_ = true;
    k = static_cast<int>(free.size());
  }
  for (int shown = 0; shown < k; ++shown) {
    // k never exceeds the number of free slots, so `free` still has an entry here and front() is
    // valid. With 10 slots, up to 640 redraws are made before the first free slot is taken.
    int r = engine().random().Range(0, slots);
    // Redraw over taken slots; after many misses take the first free one so it always ends.
    for (int tries = 0; std::find(free.begin(), free.end(), r) == free.end(); ++tries)
      r = tries < 64 * slots ? engine().random().Range(0, slots) : free.front();
    // Removing the slot keeps the draws distinct. Only slots with a coin were listed as free, so
    // the coin below is not null.
    free.erase(std::find(free.begin(), free.end(), r));
    SceneObject* coin = CoinAt(static_cast<std::size_t>(r));
    coin->SetActive(true);
    // The pickup carries its slot number, the value desactivarMonedas needs to free that slot.
    if (ObtenerMonedas* pickup = coin->GetComponent<ObtenerMonedas>()) pickup->posicion = r;
    monedasActivas_.push_back(r);
  }
}

// A slot that is not shown removes nothing but still asks for a refill, which adds no coin if the
// count is already full.
void ManagerMonedas::desactivarMonedas(Transform*, int i) {
  if (auto it = std::find(monedasActivas_.begin(), monedasActivas_.end(), i); it != monedasActivas_.end())
    monedasActivas_.erase(it);
  cargarDatos_ = true;
}

}  // namespace pr
