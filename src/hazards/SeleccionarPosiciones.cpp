/*
 * Ties the x flag to the presence of a parent; y and z are accepted without one.
 */
#include "hazards/SeleccionarPosiciones.h"

namespace pr {

void SeleccionarPosiciones::Validate(const SeleccionarPosiciones& c, Validation& v) {
  if (c.x && !c.transform().parent())
    v.Fail("x", "is set but the hammer collider has no parent, whose rotation tells the side of the push");
}

}  // namespace pr
