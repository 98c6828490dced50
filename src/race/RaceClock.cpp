/*
 * Counts the lobby time and then the race time down in the same two fields, m and s, with finLobby
 * telling which of the two is running. Start schedules StarTimer, which loads the lobby time; from
 * then on UpdateTimer reschedules itself and hands each new value to WriteTimer.
 */
#include "race/RaceClock.h"

namespace pr {

void RaceClock::Reflect(TypeBuilder<RaceClock>& t) {
  t.Field("finLobby", &RaceClock::finLobby)
      .Field("minutos", &RaceClock::minutos)
      .Field("segundos", &RaceClock::segundos)
      .Field("m", &RaceClock::m)
      .Field("s", &RaceClock::s)
      .Field("timeActual", &RaceClock::timeActual)
      .Field("obstaculoInicial", &RaceClock::obstaculoInicial)
      .Field("Objetivo", &RaceClock::Objetivo)
      .Method("StarTimer", &RaceClock::StarTimer)
      .Method("UpdateTimer", &RaceClock::UpdateTimer)
      .Method("WriteTimer", &RaceClock::WriteTimer);
}

void RaceClock::Validate(const RaceClock& c, Validation& v) {
  if (!c.timeActual) v.Fail("timeActual", "is not set");
  if (!c.obstaculoInicial) v.Fail("obstaculoInicial", "is not set");
  if (!c.Objetivo) v.Fail("Objetivo", "is not set");
  if (c.minutos < 0) v.Fail("minutos", "must not be negative, got " + std::to_string(c.minutos));
  if (c.segundos < 0) v.Fail("segundos", "must not be negative, got " + std::to_string(c.segundos));
}

void RaceClock::Start() { Invoke("StarTimer", 0.0f); }

void RaceClock::StarTimer() {
  m = minutos;
  s = segundos;
  WriteTimer(m, s);
  Invoke("UpdateTimer", 1.0f);
}

void RaceClock::UpdateTimer() {
  if (AdvancesClock()) {
    --s;
    // From 1:00 the seconds drop to -1 and become 0:59. As the test is for below zero, the lobby's
    // 0:00 stays up for one tick before 2:30 replaces it.
    if (s < 0) {
      if (m != 0) {
        --m;
        s = 59;
      } else if (finLobby) {
        m = 0;  // the race time has run out: 0:00 from now on
        s = 0;
      } else {
        m = kRaceMinutes;
        s = kRaceSeconds;
        OnLobbyOver();
        finLobby = true;
      }
    }
    WriteTimer(m, s);
  }
  // Scheduled even when the clock did not advance, so a device that later gains that role carries
  // on from its current m and s.
  Invoke("UpdateTimer", 1.0f);
}

std::string RaceClock::Format(std::int32_t m, std::int32_t s) {
  return std::to_string(m) + (s > 9 ? ":" : ":0") + std::to_string(s);
}

void RaceClock::WriteTimer(std::int32_t minutes, std::int32_t seconds) {
  shown_ = true;
  OnWriteTimer();
  if (timeActual) {
    timeActual->text = Format(minutes, seconds);
  } else if (!reportedNoDisplay_) {
    reportedNoDisplay_ = true;
    LogError(type().name, ".timeActual: is not set; the time is not shown");
  }
  // The lobby also passes through 0:00, so both objects are hidden then as well as at the end of
  // the race.
  if (minutes == 0 && seconds == 0) {
    if (obstaculoInicial) obstaculoInicial->SetActive(false);
    if (Objetivo) Objetivo->SetActive(false);
  }
}

}  // namespace pr
