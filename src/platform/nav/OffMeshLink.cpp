/*
 * Describes a link's fields to the type system and rejects links without two distinct ends or a
 * usable radius.
 */
#include "platform/nav/OffMeshLink.h"

#include <cmath>

namespace pr {

void OffMeshLink::Reflect(TypeBuilder<OffMeshLink>& t) {
  t.Field("start", &OffMeshLink::start)
      .Field("end", &OffMeshLink::end)
      .Field("bidirectional", &OffMeshLink::bidirectional)
      .Field("radius", &OffMeshLink::radius);
}

void OffMeshLink::Validate(const OffMeshLink& c, Validation& v) {
  if (!c.end) v.Fail("end", "is not set");
  // Written as !(radius >= 0) so that NaN fails too; isfinite then catches infinity.
  if (!(c.radius >= 0.0f) || !std::isfinite(c.radius)) v.Fail("radius", "must not be negative");
  if (c.end && c.end.Get() == (c.start ? c.start.Get() : &c.transform()))
    v.Fail("end", "is the same point as start");
}

}  // namespace pr
