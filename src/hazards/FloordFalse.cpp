/*
 * Makes a floor tile vanish and return after a touch. OnTriggerEnter starts ChanpiOff, which
 * waits, hides the tile through Show and starts chanpiOn for the way back.
 */
#include "hazards/FloordFalse.h"

#include "platform/physics/Collider.h"

namespace pr {

void FloordFalse::Validate(const FloordFalse& c, Validation& v) {
  if (!c.champipropio) v.Fail("champipropio", "is not set");
  else if (c.champipropio.Get() == &c.gameObject())
    v.Fail("champipropio", "is the tile itself; deactivating it would end the tile's own sequences");
  if (c.delay < 0.0f) v.Fail("delay", "is negative");
  // The same lookup as in Start, so the collider checked here is the one Show will switch.
  const BoxCollider* solid = c.gameObject().GetComponent<BoxCollider>();
  if (!solid)
    v.Fail("", "the tile has no BoxCollider to stand on");
  else if (solid->isTrigger)
    v.Fail("", "the tile's first BoxCollider is a trigger; it must be the solid part characters stand on");
  bool hasTrigger = false;
  for (const Collider* col : c.gameObject().GetComponents<Collider>()) hasTrigger = hasTrigger || col->isTrigger;
  if (!hasTrigger) v.Fail("", "the tile has no trigger collider to detect touches");
}

void FloordFalse::Start() { boxCollider = gameObject().GetComponent<BoxCollider>(); }

void FloordFalse::OnTriggerEnter(Collider&) { StartRoutine(ChanpiOff()); }

void FloordFalse::Show(bool on) {
  if (boxCollider) boxCollider->SetEnabled(on);
  if (champipropio) champipropio->SetActive(on);
}

Routine FloordFalse::ChanpiOff() {
  co_await Seconds(delay);
  Show(false);
  StartRoutine(chanpiOn());
}

// With a delay of 2, a touch at 0 s hides the tile at 2 s and shows it at 3 s. A second touch at
// 0.5 s hides it again at 2.5 s, but the first sequence still brings it back at 3 s.
Routine FloordFalse::chanpiOn() {
  co_await Seconds(delay * 0.5f);
  Show(true);
}

}  // namespace pr
