#pragma once
// The online race clock (tagged "Timer"). Only the room's master advances it; the others take
// its values from the view stream of the clock's networked object. Every peer keeps the tick
// scheduled, so a peer that becomes master goes on from the last values it read.
#include <string_view>

#include "platform/net/ViewStream.h"
#include "race/RaceClock.h"

namespace pr {

class TimePlay : public RaceClock, public ViewStreamHook {
 public:
  static constexpr std::string_view kTypeName = "TimePlay";
  static void Reflect(TypeBuilder<TimePlay>& t) { t.Inherit<RaceClock>(); }

  // Stream: `s`, `m`, `finLobby`. The master writes; the others read and show the time.
  void OnViewStream(ViewStream& stream) override;

 protected:
  bool AdvancesClock() const override;
  // The lobby is over: the room takes no more players.
  void OnLobbyOver() override;
  void OnWriteTimer() override;
};

}  // namespace pr
