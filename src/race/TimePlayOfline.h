#pragma once
// The offline race clock: the device advances it alone, and it keeps the lobby seconds
// for the bots, which wait that long before they set off.
#include <cstdint>
#include <string_view>

#include "race/RaceClock.h"

namespace pr {

class TimePlayOfline : public RaceClock {
 public:
  static constexpr std::string_view kTypeName = "TimePlayOfline";
  static void Reflect(TypeBuilder<TimePlayOfline>& t) {
    t.Inherit<RaceClock>().Field("segundosIa", &TimePlayOfline::segundosIa);
  }

  std::int32_t segundosIa = 0;

  void Start() override {
    segundosIa = segundos;
    RaceClock::Start();
  }
};

}  // namespace pr
